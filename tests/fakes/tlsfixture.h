#pragma once

#include "loopbackserver.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

struct x509_st;
struct evp_pkey_st;

// A certificate and its private key, made in memory.
struct TlsIdentity {
    std::shared_ptr<x509_st> certificate;
    std::shared_ptr<evp_pkey_st> key;
};

// An environment variable set to a value for the lifetime of the object, then restored (or unset).
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_previous;
};

// A certificate authority made for one test: its key exists only in memory, its certificate also as
// a PEM bundle (for SSL_CERT_FILE) and in a hashed folder (for SSL_CERT_DIR) of a temporary folder.
class TestAuthority {
public:
    enum class Validity { Current, Expired };

    TestAuthority();
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    // A server certificate for the names (DNS names, "*.domain" wildcards, or IPv4 addresses).
    TlsIdentity issue(const QStringList& names, Validity validity = Validity::Current) const;
    // A server certificate for the names that no authority issued: it signs itself.
    static TlsIdentity selfSigned(const QStringList& names);

    QString caFile() const { return m_caFile; }
    QString caFolder() const { return m_caFolder; }

private:
    TlsIdentity m_self;
    QTemporaryDir m_dir;
    QString m_caFile;
    QString m_caFolder;
};

// An HTTPS server on a loopback port with canned answers, keyed by the absolute address the client
// asked for ("https://" + Host + target). Every request is recorded with its headers.
class TlsServer {
public:
    using Answer = LoopbackServer::Answer;

    explicit TlsServer(const TlsIdentity& identity);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    // Successive requests for the address get the answers in turn; the last one repeats. An address
    // not served is answered 404.
    void serve(const QString& url, const QList<Answer>& answers);
    void serve(const QString& url, const Answer& answer) { serve(url, QList<Answer>{answer}); }
    // Requests for the address without these Basic credentials are answered 401 with a challenge.
    void requireLogin(const QString& url, const QByteArray& user, const QByteArray& password);

    int port() const { return m_port; }
    QStringList requests() const;
    // The headers of the last request for the address, names in lower case.
    QMap<QByteArray, QByteArray> headersOf(const QString& url) const;
    // The address of the answer held last, while any is held; release() lets every held answer go.
    QString heldRequest() const;
    void release();

private:
    struct State;
    std::unique_ptr<State> m_state;
    int m_port = 0;
};

// An HTTP proxy on a loopback port that answers CONNECT host:port by a tunnel to one loopback port,
// whatever the host and port asked for; nothing else is ever reached. While it lives, https_proxy and
// HTTPS_PROXY point at it. Every thread and connection ends with the object.
class ConnectProxy {
public:
    explicit ConnectProxy(int tunnelPort);
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    QString address() const;
    // "host:port" of every CONNECT so far.
    QStringList connectTargets() const;
    // How CONNECT is answered from now on: 200 opens the tunnel; 407 asks for a password (Basic);
    // other statuses refuse; 0 never answers.
    void answerConnectWith(int status);

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::unique_ptr<ScopedEnvironment> m_httpsProxy;
    std::unique_ptr<ScopedEnvironment> m_httpsProxyUpper;
};

// An HTTPS world for one test: a certificate authority, a TLS server holding a certificate for the
// names, and a CONNECT proxy in front of it. While it lives, SSL_CERT_FILE names the authority's
// bundle and https_proxy and HTTPS_PROXY the proxy, so that any https address for the names reaches
// the server, trusted. A LoopbackServer beside it serves the http addresses.
class TlsWorld {
public:
    enum class Certificate {
        IssuedByTheAuthority,
        Expired,    // issued by the authority, no longer valid
        SelfSigned, // issued by no authority
    };
    static QStringList defaultNames();

    explicit TlsWorld(const QStringList& names = defaultNames(),
                      Certificate certificate = Certificate::IssuedByTheAuthority);
    ~TlsWorld();
    TlsWorld(const TlsWorld&) = delete;
    TlsWorld& operator=(const TlsWorld&) = delete;

    void serve(const QString& url, const TlsServer::Answer& answer) { m_server->serve(url, answer); }
    QString caFile() const { return m_authority.caFile(); }

    TestAuthority& authority() { return m_authority; }
    TlsServer& server() { return *m_server; }
    ConnectProxy& proxy() { return *m_proxy; }

private:
    TestAuthority m_authority;
    std::unique_ptr<TlsServer> m_server;
    std::unique_ptr<ConnectProxy> m_proxy;
    std::unique_ptr<ScopedEnvironment> m_caFile;
};
