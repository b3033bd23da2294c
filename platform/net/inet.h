#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

namespace platform {

// States a transfer reports through stateChanged.
constexpr int icError = 11;
constexpr int icResponseCompleted = 12;

// The address with its password taken out, the user name kept: the form in which an address may
// appear in any text the program shows or writes.
QString addressForDisplay(const QString& url);

// An answer's HTTP status outside 200-299 in words a user understands, without the address:
// "the server said 404 (not found)".
QString statusWords(int httpStatus);

// The moment an HTTP date names (a Last-Modified, say) in any of the three forms servers send, read
// as libcurl reads them; an invalid date-time for any other text.
QDateTime httpDate(const QByteArray& text);

// The HTTP client control: fetches a URL's whole response body over HTTP or HTTPS. A transfer runs
// from the event loop, beside those of the other controls, while the program goes on; its end is
// reported through stateChanged. The proxy comes from the environment (http_proxy, https_proxy or
// HTTPS_PROXY, reached by CONNECT, and no_proxy). Every transfer is bounded in time and size, so a
// dead, slow or hostile server can hold it only for a while and cannot exhaust memory. Every request
// asks for a fresh answer, never one a cache kept.
//
// HTTPS always verifies the server's certificate and host name, against the system's certificate
// authorities or, as OpenSSL-based programs do, the bundle named by SSL_CERT_FILE and the hashed
// folder named by SSL_CERT_DIR. Redirects are followed up to Limits::maxRedirects, from http to https
// but never to http once a request of the chain went over https, and never to another scheme.
// A user name and password in the address are sent only to the address's own scheme, host and port,
// when the server asks for them (Basic or Digest), and never appear in a text of the control.
class Inet : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Inet)
public:
    struct Limits {
        int connectTimeoutMs = 8000;
        int lowSpeedSeconds = 8; // abort when less than one byte a second arrives for this long
        int totalTimeoutMs = 12000;
        qint64 maxBodyBytes = qint64(32) * 1024 * 1024;
        int maxRedirects = 5;
    };

    // What a server said identifies its answer: sent back, they let it answer 304 Not Modified when
    // nothing changed.
    struct Validators {
        QByteArray etag;         // ETag, as sent
        QByteArray lastModified; // Last-Modified, as sent
        bool isEmpty() const { return etag.isEmpty() && lastModified.isEmpty(); }
        bool operator==(const Validators&) const = default;
    };

    explicit Inet(QObject* parent = nullptr);
    ~Inet() override;

    // Starts fetching url and returns at once. A transfer still running is abandoned first. Given the
    // validators of an earlier answer, the request asks for the answer only if it changed
    // (If-None-Match, If-Modified-Since).
    // stateChanged(icResponseCompleted) reports an answer, whatever its HTTP status;
    // stateChanged(icError) a transfer that failed.
    void execute(const QString& url, Validators known = {});
    // Abandons the transfer in progress, if any; nothing is reported for it.
    void cancel();
    bool isExecuting() const { return m_transfer != nullptr; }

    // The last transfer that ended: its whole body and HTTP status after an answer; after a failure, a
    // technical text, "Cannot fetch <address without password>: <cause>", and the cause in a few words
    // a user understands, without the address ("did not answer within 8 s"). Empty, 0, empty and empty
    // before any; the texts are empty after an answer, whatever its status (see statusWords).
    const QByteArray& responseBody() const { return m_body; }
    int responseCode() const { return m_responseCode; }
    const QString& failure() const { return m_failure; }
    QString failureWords() const { return m_failureWords; }
    // The last answer's ETag and Last-Modified, empty where it sent none.
    const Validators& responseValidators() const { return m_validators; }

    const Limits& limits() const { return m_limits; }
    void setLimits(const Limits& limits) { m_limits = limits; }

signals:
    void stateChanged(int state);

private:
    friend class TransferDriver;
    friend struct InetReceiver;
    void request(const QString& url);
    void ended(int curlResult);
    void redirect(const QString& location);
    void fail(const QString& cause, const QString& words);
    void finish(int state);

    void* m_transfer = nullptr; // CURL* while a transfer runs, the same for every request of a chain
    void* m_headers = nullptr;  // curl_slist* of the request headers while it runs
    Validators m_validators;
    Limits m_limits;
    QString m_url;
    QString m_hop; // the address of the request under way, as redirects led to it
    QString m_hopHost;
    QString m_hopProxy;    // the host of the proxy the environment names for it
    int m_redirects = 0;   // followed so far
    bool m_secure = false; // a request of the chain went over https
    QElapsedTimer m_clock; // since the first request of the chain
    QByteArray m_body;
    bool m_overCap = false;
    char m_reason[256] = {};
    int m_responseCode = 0;
    QString m_failure;
    QString m_failureWords;
};

} // namespace platform
