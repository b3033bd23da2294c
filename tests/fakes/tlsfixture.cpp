/*
 * Builds a TLS test world out of four parts. ScopedEnvironment sets a variable and restores it.
 * TestAuthority makes an EC P-256 authority, writes it as a PEM file and as a hashed folder, and
 * signs server certificates. TlsServer answers HTTPS GETs from queued answers, with optional Basic
 * login. ConnectProxy is a raw-socket proxy that accepts CONNECT and tunnels every connection to
 * one fixed loopback port, whatever the target. TlsWorld wires them together: the authority gives
 * the server its identity, the proxy tunnels to the server's port, and SSL_CERT_FILE names the
 * authority's file. Failures during setup throw std::runtime_error through check().
 */
#include "tlsfixture.h"

#include <httplib.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

// ---- environment ----

ScopedEnvironment::ScopedEnvironment(const char* name, const QByteArray& value) : m_name(name) {
    // qgetenv cannot tell an unset variable from an empty one, so whether it was set is recorded
    // separately. m_previous holds a value only when the variable existed; otherwise the
    // destructor unsets it rather than leaving an empty value behind.
    if (qEnvironmentVariableIsSet(name))
        m_previous = qgetenv(name);
    qputenv(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (m_previous)
        qputenv(m_name.constData(), *m_previous);
    else
        qunsetenv(m_name.constData());
}

// ---- certificates ----

namespace {

// Each setup failure throws and names its step. For example, check(false, "a pipe") throws "test
// certificate: a pipe failed".
void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what + " failed");
}

std::shared_ptr<evp_pkey_st> makeKey() {
    // Each call makes a fresh P-256 key. The shared_ptr frees it with EVP_PKEY_free when its last
    // holder goes.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    check(key != nullptr, "EC key generation");
    return {key, EVP_PKEY_free};
}

void addExtension(X509* certificate, X509V3_CTX& context, int nid, const QByteArray& value) {
    // The value is parsed from the usual extension text without a config. The context supplies the
    // issuer and subject that the hash and keyid values are worked out from.
    X509_EXTENSION* extension = X509V3_EXT_nconf_nid(nullptr, &context, nid, value.constData());
    check(extension != nullptr, "making an extension");
    check(X509_add_ext(certificate, extension, -1) == 1, "adding an extension");
    X509_EXTENSION_free(extension);
}

QByteArray subjectAltNames(const QStringList& names) {
    QByteArrayList entries;
    for (const QString& name : names) {
        in_addr ipv4{};
        const bool isAddress = inet_pton(AF_INET, name.toLatin1().constData(), &ipv4) == 1;
        entries << (isAddress ? "IP:" : "DNS:") + name.toLatin1();
    }
    return entries.join(',');
}

enum class Role { Authority, Server };

// A certificate for subjectKey, signed by issuer (itself when null) with issuerKey.
std::shared_ptr<x509_st> makeCertificate(Role role, EVP_PKEY* subjectKey, const QString& commonName,
                                         const QStringList& names, X509* issuer, EVP_PKEY* issuerKey,
                                         TestAuthority::Validity validity) {
    // held owns the certificate from the start, so a check that throws partway through still frees
    // it.
    std::shared_ptr<x509_st> held(X509_new(), X509_free);
    X509* certificate = held.get();
    check(certificate != nullptr, "X509_new");
    check(X509_set_version(certificate, X509_VERSION_3) == 1, "setting the version");
    quint64 serial = 0;
    // The random 64 bits are shifted right once, so the serial always fits a signed 64-bit integer
    // and is never negative.
    check(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1, "a random serial");
    check(ASN1_INTEGER_set_int64(X509_get_serialNumber(certificate), qint64(serial >> 1)) == 1, "the serial");
    const bool expired = validity == TestAuthority::Validity::Expired;
    // A current certificate runs from an hour ago to a day ahead. An expired one ran from two days
    // ago until one day ago, so it was valid once and no longer is.
    X509_gmtime_adj(X509_getm_notBefore(certificate), expired ? -2 * 86400 : -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), expired ? -86400 : 86400);

    X509_NAME* subject = X509_get_subject_name(certificate);
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Quendral tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1, 0);
    // With no issuer, the certificate names itself as issuer and is self-signed. Otherwise it
    // takes the issuer's subject, which is what links it to its authority.
    check(X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : subject) == 1,
          "the issuer");
    check(X509_set_pubkey(certificate, subjectKey) == 1, "the public key");

    X509V3_CTX context;
    // When there is no issuer, the certificate itself stands as issuer in the context, so the
    // keyid and hash extensions read the right key.
    X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
    // An authority may only sign certificates and revocation lists. A server certificate may only
    // sign handshakes for serverAuth. It carries an authority key identifier only when an issuer
    // signed it, and it lists its names in subjectAltName.
    if (role == Role::Authority) {
        addExtension(certificate, context, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, context, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(certificate, context, NID_subject_key_identifier, "hash");
    } else {
        addExtension(certificate, context, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate, context, NID_key_usage, "critical,digitalSignature");
        addExtension(certificate, context, NID_ext_key_usage, "serverAuth");
        addExtension(certificate, context, NID_subject_key_identifier, "hash");
        if (issuer)
            addExtension(certificate, context, NID_authority_key_identifier, "keyid:always");
        addExtension(certificate, context, NID_subject_alt_name, subjectAltNames(names));
    }
    // Signed with SHA-256, using the issuer's key, or the subject's own key when no issuer key is
    // given.
    check(X509_sign(certificate, issuerKey ? issuerKey : subjectKey, EVP_sha256()) > 0, "signing");
    return held;
}

// Writes into a memory BIO and copies the bytes out before freeing it, because data points into
// the BIO's own buffer.
QByteArray pem(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    check(bio != nullptr && PEM_write_bio_X509(bio, certificate) == 1, "writing PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray text(data, size);
    BIO_free(bio);
    return text;
}

// Throws through check on a failed open or a short write, so a failure inside the constructors
// below reaches the test as an exception.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    check(file.open(QIODevice::WriteOnly) && file.write(content) == content.size(), "writing a file");
}

} // namespace

// The steps run in order: the folder is checked, then the key and the self-signed authority
// certificate are made. That certificate's PEM text then goes both to authority.pem and, under its
// subject hash, into the hashed folder.
TestAuthority::TestAuthority() {
    check(m_dir.isValid(), "a temporary folder");
    m_self.key = makeKey();
    m_self.certificate =
        makeCertificate(Role::Authority, m_self.key.get(), QStringLiteral("Quendral test authority"), {},
                        nullptr, nullptr, Validity::Current);
    const QByteArray text = pem(m_self.certificate.get());
    m_caFile = m_dir.filePath(QStringLiteral("authority.pem"));
    writeFile(m_caFile, text);
    // A folder as c_rehash makes it: each certificate under the hash of its subject name.
    m_caFolder = m_dir.filePath(QStringLiteral("hashed"));
    check(QDir().mkpath(m_caFolder), "a folder");
    const unsigned long hash = X509_subject_name_hash(m_self.certificate.get());
    // The file name is the hash as eight lowercase hex digits followed by .0; for example, a hash
    // of 0x1a2b3c gives 001a2b3c.0.
    writeFile(QDir(m_caFolder).filePath(QString::asprintf("%08lx.0", hash)), text);
}

TestAuthority::~TestAuthority() = default;

// The first name becomes the common name, or an empty one when names is empty. All the names go
// into subjectAltName, and the certificate is signed with this authority's key.
TlsIdentity TestAuthority::issue(const QStringList& names, Validity validity) const {
    TlsIdentity identity;
    identity.key = makeKey();
    identity.certificate = makeCertificate(Role::Server, identity.key.get(), names.value(0), names,
                                           m_self.certificate.get(), m_self.key.get(), validity);
    return identity;
}

// The certificate is signed with its own new key and names itself as issuer, so it does not chain
// to the test authority.
TlsIdentity TestAuthority::selfSigned(const QStringList& names) {
    TlsIdentity identity;
    identity.key = makeKey();
    identity.certificate = makeCertificate(Role::Server, identity.key.get(), names.value(0), names, nullptr,
                                           nullptr, Validity::Current);
    return identity;
}

// ---- TLS server ----

struct TlsServer::State {
    // Keeps the key and certificate whose raw pointers the SSLServer was built from.
    TlsIdentity identity;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;

    mutable std::mutex mutex;
    std::condition_variable released;
    std::map<QString, QList<Answer>> answers;
    std::map<QString, QByteArray> logins; // the Authorization value each address wants
    QStringList requests;
    std::map<QString, QMap<QByteArray, QByteArray>> headers;
    QString held;
    int releases = 0;
    bool stopping = false;

    // The answer for a request, and the number of releases so far: a held answer waits for the next.
    std::pair<Answer, int> next(const QString& url, const QMap<QByteArray, QByteArray>& requestHeaders) {
        std::lock_guard lock(mutex);
        const int ticket = releases;
        requests.append(url);
        headers[url] = requestHeaders;
        // Login is checked before the queued answers. A missing or wrong Authorization gets a 401
        // without using up a queued answer, but the request and its headers are still recorded.
        const auto login = logins.find(url);
        if (login != logins.end() && requestHeaders.value("authorization") != login->second)
            return {
                Answer{401, "text/html", "<html><body>Log in</body></html>", {}, LoopbackServer::Fault::None},
                ticket};
        auto found = answers.find(url);
        if (found == answers.end() || found->second.isEmpty())
            return {
                Answer{
                    404, "text/html", "<html><body>Not Found</body></html>", {}, LoopbackServer::Fault::None},
                ticket};
        Answer answer = found->second.first();
        if (found->second.size() > 1)
            found->second.removeFirst();
        return {answer, ticket};
    }

    void handle(const httplib::Request& request, httplib::Response& response) {
        const QString url = QStringLiteral("https://") +
                            QString::fromStdString(request.get_header_value("Host")) +
                            QString::fromStdString(request.target);
        QMap<QByteArray, QByteArray> requestHeaders;
        for (const auto& [name, value] : request.headers)
            requestHeaders.insert(QByteArray::fromStdString(name).toLower(),
                                  QByteArray::fromStdString(value));
        const auto [answer, ticket] = next(url, requestHeaders);
        using Fault = LoopbackServer::Fault;
        // Uses the same ticket rule as the loopback server: the wait ends on a release() made
        // after next() took this request, on stopping, or after ten seconds.
        if (answer.fault == Fault::HoldUntilReleased) {
            std::unique_lock lock(mutex);
            held = url;
            // An init-capture, as clang 14 cannot capture a structured binding by name.
            released.wait_for(lock, std::chrono::seconds(10),
                              [this, ticket = ticket] { return releases > ticket || stopping; });
            held.clear();
        }
        response.status = answer.status;
        // A client keeps connections for its next request; the server must not wait for them when it
        // stops.
        response.set_header("Connection", "close");
        // Every 401, whether it comes from the login check or was queued by the test, asks for
        // Basic credentials.
        if (answer.status == 401)
            response.set_header("WWW-Authenticate", "Basic realm=\"q\"");
        if (!answer.location.isEmpty())
            response.set_header("Location", answer.location.toStdString());
        const auto body = std::make_shared<std::string>(answer.body.toStdString());
        const std::string type = answer.contentType.toStdString();
        switch (answer.fault) {
        case Fault::CloseEarly:
            // Announces the whole length, writes half of the body, and returns false on the next
            // call so that the connection ends short.
            response.set_content_provider(body->size(), type,
                                          [body](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset == 0)
                                                  sink.write(body->data(), body->size() / 2);
                                              return offset == 0;
                                          });
            break;
        case Fault::Chunked:
            // Sends the body in chunks of at most 4096 bytes, then calls done() once the offset
            // reaches its size.
            response.set_chunked_content_provider(type, [body](size_t offset, httplib::DataSink& sink) {
                if (offset >= body->size()) {
                    sink.done();
                    return true;
                }
                sink.write(body->data() + offset, std::min<size_t>(4096, body->size() - offset));
                return true;
            });
            break;
        default:
            response.set_content(*body, type);
        }
    }
};

// State lives on the heap, so the handler and the thread can keep its pointer. An SSL context that
// cannot be made from the identity throws.
TlsServer::TlsServer(const TlsIdentity& identity) : m_state(std::make_unique<State>()) {
    m_state->identity = identity;
    m_state->server = std::make_unique<httplib::SSLServer>(identity.certificate.get(), identity.key.get());
    check(m_state->server->is_valid(), "the TLS server's context");
    m_state->server->set_tcp_nodelay(true);
    m_state->server->Get(
        ".*", [state = m_state.get()](const httplib::Request& request, httplib::Response& response) {
            state->handle(request, response);
        });
    m_port = m_state->server->bind_to_any_port("127.0.0.1");
    // bind_to_any_port gives a port of zero or less when binding fails, and this throws on it.
    check(m_port > 0, "binding the TLS server");
    m_state->thread = std::thread([state = m_state.get()] { state->server->listen_after_bind(); });
    // stop() is lost on a server that has not begun to accept yet.
    while (!m_state->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopping is set and waiters are woken before stop(), so held handlers end at once rather than
// after ten seconds. join() then waits for listen_after_bind to return.
TlsServer::~TlsServer() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->released.notify_all();
    m_state->server->stop();
    m_state->thread.join();
}

void TlsServer::serve(const QString& url, const QList<Answer>& answers) {
    std::lock_guard lock(m_state->mutex);
    m_state->answers[url] = answers;
}

void TlsServer::requireLogin(const QString& url, const QByteArray& user, const QByteArray& password) {
    std::lock_guard lock(m_state->mutex);
    // The expected header is worked out once. For example, user "u" and password "p" give "Basic
    // dTpw", which must match the request's value exactly.
    m_state->logins[url] = "Basic " + (user + ':' + password).toBase64();
}

QStringList TlsServer::requests() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

QMap<QByteArray, QByteArray> TlsServer::headersOf(const QString& url) const {
    std::lock_guard lock(m_state->mutex);
    const auto found = m_state->headers.find(url);
    return found == m_state->headers.end() ? QMap<QByteArray, QByteArray>() : found->second;
}

QString TlsServer::heldRequest() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->held;
}

void TlsServer::release() {
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->releases;
    }
    m_state->released.notify_all();
}

// ---- CONNECT proxy ----

struct ConnectProxy::State {
    // The loopback port that every tunnel connects to, whatever host the CONNECT named.
    int tunnelPort = 0;
    int listener = -1;
    int wake[2] = {-1, -1}; // written once at the end: every thread polls its reading end
    // Read back from getsockname, because the listener binds to port 0.
    int port = 0;
    std::thread acceptor;

    std::mutex mutex;
    std::vector<std::thread> connections; // changed by the acceptor only
    std::set<int> open;                   // sockets of the connections, shut down at the end
    QStringList targets;
    // The status for CONNECT replies: 200 opens a tunnel, 0 sends no reply, and any other value
    // refuses.
    int answer = 200;
    bool stopping = false;

    // Registers a socket so the destructor can shut it down. Once stopping is set, it closes the
    // socket instead and returns -1, so no new work starts during teardown.
    int adopt(int socket) {
        std::lock_guard lock(mutex);
        if (stopping) {
            ::close(socket);
            return -1;
        }
        open.insert(socket);
        return socket;
    }

    // Forgets the socket and closes it under the mutex, so the destructor never shuts down a
    // number that has already been closed.
    void release(int socket) {
        std::lock_guard lock(mutex);
        open.erase(socket);
        ::close(socket);
    }

    // Loops over partial sends and retries on EINTR. MSG_NOSIGNAL turns a closed peer into an
    // error instead of SIGPIPE. Any error or a send of zero bytes returns false.
    static bool sendAll(int socket, const char* data, size_t size) {
        while (size > 0) {
            const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            data += sent;
            size -= size_t(sent);
        }
        return true;
    }

    // Waits until one of the sockets can be read or the proxy ends; the index of that socket, or -1.
    int waitForAny(std::initializer_list<int> sockets) {
        std::vector<pollfd> watched;
        for (int socket : sockets)
            watched.push_back(pollfd{socket, POLLIN, 0});
        // The reading end of the wake pipe always comes last. Once the destructor writes its byte,
        // that end stays readable, so every poll in every thread returns.
        watched.push_back(pollfd{wake[0], POLLIN, 0});
        while (::poll(watched.data(), nfds_t(watched.size()), -1) < 0)
            if (errno != EINTR)
                return -1;
        // The wake pipe is checked before the sockets, so the end of the proxy wins even when data
        // is waiting.
        if (watched.back().revents != 0)
            return -1;
        for (size_t i = 0; i + 1 < watched.size(); ++i)
            if (watched[i].revents != 0)
                return int(i);
        return -1;
    }

    void acceptLoop() {
        // Each accepted client gets its own thread, which serves it and then releases the socket.
        // A client accepted after stopping is closed and ends the loop, and failed accepts are
        // skipped.
        while (waitForAny({listener}) == 0) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            if (adopt(client) < 0)
                return;
            std::lock_guard lock(mutex);
            connections.emplace_back([this, client] {
                serve(client);
                release(client);
            });
        }
    }

    void serve(int client) {
        // The request head, and whatever the client sent after it.
        std::string head;
        size_t end = std::string::npos;
        // Gives up once more than 16384 bytes have come without a blank line, when the proxy ends,
        // or when the client closes.
        while ((end = head.find("\r\n\r\n")) == std::string::npos) {
            if (head.size() > 16384 || waitForAny({client}) != 0)
                return;
            char buffer[4096];
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            head.append(buffer, size_t(got));
        }
        const std::string early = head.substr(end + 4);
        // Splits the request line. For "CONNECT a.example:443 HTTP/1.1", method is CONNECT and
        // target is a.example:443.
        const std::string line = head.substr(0, head.find("\r\n"));
        const size_t space = line.find(' ');
        const std::string method = line.substr(0, space);
        const std::string target = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
        if (method != "CONNECT") {
            const std::string refusal =
                "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            sendAll(client, refusal.data(), refusal.size());
            return;
        }
        // The target is recorded and the status read in one lock, so a change from
        // answerConnectWith() applies from the next CONNECT on.
        int status = 200;
        {
            std::lock_guard lock(mutex);
            targets.append(QString::fromStdString(target));
            status = answer;
        }
        // A status of 0 sends no reply at all.
        if (status == 0) {
            waitForAny({client}); // until the client gives up or the proxy ends
            return;
        }
        // Any other status refuses with an empty body. A 407 also asks for Basic proxy
        // credentials.
        if (status != 200) {
            const std::string refusal = "HTTP/1.1 " + std::to_string(status) + " Refused\r\n" +
                                        (status == 407 ? "Proxy-Authenticate: Basic realm=\"q\"\r\n" : "") +
                                        "Content-Length: 0\r\nConnection: close\r\n\r\n";
            sendAll(client, refusal.data(), refusal.size());
            return;
        }
        // The upstream socket is adopted before connecting so the destructor can shut it down.
        // After stopping it is closed at once and no tunnel is made.
        const int upstream = adopt(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (upstream < 0)
            return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(tunnelPort));
        // The established reply goes out only after the upstream connect succeeds. Bytes the
        // client sent right behind the head are then passed upstream before relaying starts.
        const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
        if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            sendAll(client, established.data(), established.size()) &&
            sendAll(upstream, early.data(), early.size()))
            relay(client, upstream);
        // Released whether or not the tunnel ran. The client socket is released by the thread that
        // called serve().
        release(upstream);
    }

    // Copies whichever side is readable to the other, up to 16384 bytes at a time, until either
    // side closes or fails or the proxy ends.
    void relay(int client, int upstream) {
        char buffer[16384];
        for (;;) {
            const int ready = waitForAny({client, upstream});
            if (ready < 0)
                return;
            const int from = ready == 0 ? client : upstream;
            const int to = ready == 0 ? upstream : client;
            const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
            if (got <= 0 || !sendAll(to, buffer, size_t(got)))
                return;
        }
    }
};

// The pipe and listener exist before the acceptor thread starts, because its first poll uses both.
ConnectProxy::ConnectProxy(int tunnelPort) : m_state(std::make_unique<State>()) {
    State& state = *m_state;
    state.tunnelPort = tunnelPort;
    check(::pipe2(state.wake, O_CLOEXEC) == 0, "a pipe");
    state.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof bound;
    // Any failure among socket, bind, listen and getsockname throws with the same message.
    check(state.listener >= 0 && ::bind(state.listener, reinterpret_cast<sockaddr*>(&bound), length) == 0 &&
              ::listen(state.listener, 64) == 0 &&
              ::getsockname(state.listener, reinterpret_cast<sockaddr*>(&bound), &length) == 0,
          "the proxy's listening socket");
    state.port = ntohs(bound.sin_port);
    // The thread captures State by reference. State stays on the heap for the proxy's whole life,
    // so that reference stays valid.
    state.acceptor = std::thread([&state] { state.acceptLoop(); });
    const QByteArray proxy = address().toLatin1();
    // Both spellings of the variable are set, and each one is restored when its ScopedEnvironment
    // is reset.
    m_httpsProxy = std::make_unique<ScopedEnvironment>("https_proxy", proxy);
    m_httpsProxyUpper = std::make_unique<ScopedEnvironment>("HTTPS_PROXY", proxy);
}

// Teardown runs in order. The proxy variables are restored first. Under the mutex, stopping is set
// so adopt() refuses new sockets, and each open socket is shut down to break blocked reads. The
// wake byte then makes every poll return. connections is read only after the acceptor is joined,
// since only the acceptor changes it, and the descriptors are closed last, once no thread can
// still poll them.
ConnectProxy::~ConnectProxy() {
    m_httpsProxy.reset();
    m_httpsProxyUpper.reset();
    State& state = *m_state;
    {
        std::lock_guard lock(state.mutex);
        state.stopping = true;
        for (int socket : state.open)
            ::shutdown(socket, SHUT_RDWR);
    }
    const char wake = 'x';
    // The write is retried only on EINTR. One byte is enough, because nothing reads it and the
    // pipe stays readable.
    while (::write(state.wake[1], &wake, 1) < 0 && errno == EINTR) {
    }
    state.acceptor.join();
    for (std::thread& connection : state.connections)
        connection.join();
    ::close(state.listener);
    ::close(state.wake[0]);
    ::close(state.wake[1]);
}

QString ConnectProxy::address() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_state->port);
}

QStringList ConnectProxy::connectTargets() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->targets;
}

// Applies to CONNECT requests read after this call; 0 makes the proxy stay silent.
void ConnectProxy::answerConnectWith(int status) {
    std::lock_guard lock(m_state->mutex);
    m_state->answer = status;
}

// ---- the world ----

QStringList TlsWorld::defaultNames() {
    // The loopback address is written by subjectAltNames() as an IP entry, and the wildcards as
    // DNS entries.
    return {QStringLiteral("*.quendral.example"), QStringLiteral("*.quendral-weather.example"),
            QStringLiteral("127.0.0.1")};
}

namespace {
TlsIdentity serverIdentity(const TestAuthority& authority, const QStringList& names,
                           TlsWorld::Certificate certificate) {
    // SelfSigned uses no authority and Expired gets a lapsed certificate from the authority. Every
    // other value gets a current certificate from the authority.
    switch (certificate) {
    case TlsWorld::Certificate::SelfSigned:
        return TestAuthority::selfSigned(names);
    case TlsWorld::Certificate::Expired:
        return authority.issue(names, TestAuthority::Validity::Expired);
    default:
        return authority.issue(names);
    }
}
} // namespace

// The parts are built in a fixed order: the server needs a certificate from the authority, and the
// proxy needs the server's port. SSL_CERT_FILE then names the authority's PEM file for as long as
// the world lives.
TlsWorld::TlsWorld(const QStringList& names, Certificate certificate)
    : m_server(std::make_unique<TlsServer>(serverIdentity(m_authority, names, certificate))),
      m_proxy(std::make_unique<ConnectProxy>(m_server->port())),
      m_caFile(
          std::make_unique<ScopedEnvironment>("SSL_CERT_FILE", QFile::encodeName(m_authority.caFile()))) {}

TlsWorld::~TlsWorld() = default;
