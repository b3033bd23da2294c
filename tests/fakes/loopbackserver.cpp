/*
 * Runs an HTTP server on a loopback port, on its own thread, and answers each GET from answers the
 * test queues per absolute address. The handler turns a request into an address and a map of
 * lower-cased headers. It takes the next answer and a release ticket from next(), and may hold
 * until release() pushes the count past that ticket. It then adds validators and either answers
 * 304 or writes the body in the way the answer's fault names. The constructor points http_proxy at
 * the server, and the destructor puts the earlier value back before stopping.
 */
#include "loopbackserver.h"

#include <httplib.h>

#include <QtGlobal>

#include <chrono>

LoopbackServer::LoopbackServer() : m_server(std::make_unique<httplib::Server>()) {
    m_server->set_tcp_nodelay(true);
    m_server->set_keep_alive_max_count(1000);
    // Every path matches. A proxied request carries its absolute address as the target, while a
    // direct one carries only a path, which is joined to the Host header so that both forms key
    // the same maps.
    m_server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        QString url = QString::fromStdString(request.target);
        if (!url.startsWith(QLatin1String("http://")))
            url = QStringLiteral("http://") + QString::fromStdString(request.get_header_value("Host")) + url;
        QMap<QByteArray, QByteArray> headers;
        for (const auto& [name, value] : request.headers)
            headers.insert(QByteArray::fromStdString(name).toLower(), QByteArray::fromStdString(value));
        // next() takes the mutex and lets it go before returning, so the wait below holds it only
        // inside wait_for and the test thread can still call release().
        const auto [answer, ticket] = next(url, headers);
        if (answer.fault == Fault::HoldUntilReleased) {
            // The wait ends on a release() made after this request was taken. For example, with
            // two releases before it the ticket is 2, and the third release lets it go. Stopping
            // also ends the wait, and after ten seconds the answer is sent anyway.
            std::unique_lock lock(m_mutex);
            m_held = url;
            // An init-capture, as clang 14 cannot capture a structured binding by name.
            m_released.wait_for(lock, std::chrono::seconds(10),
                                [this, ticket = ticket] { return m_releases > ticket || m_stopping; });
            m_held.clear();
        }
        response.status = answer.status;
        // The program keeps connections for the next cycle; the test's server must not wait for them
        // to time out when it stops.
        response.set_header("Connection", "close");
        if (!answer.location.isEmpty())
            response.set_header("Location", answer.location.toStdString());
        const auto [etag, lastModified] = validatorsOf(url);
        if (!etag.isEmpty())
            response.set_header("ETag", etag.toStdString());
        if (!lastModified.isEmpty())
            response.set_header("Last-Modified", lastModified.toStdString());
        // Either matching validator gives a 304 with no body. The status, Connection and validator
        // headers set above stay on that answer.
        if ((!etag.isEmpty() && headers.value("if-none-match") == etag) ||
            (!lastModified.isEmpty() && headers.value("if-modified-since") == lastModified)) {
            response.status = 304;
            return;
        }
        // The body is shared so that the content providers, which httplib calls after this handler
        // returns, keep it alive.
        const auto body = std::make_shared<std::string>(answer.body.toStdString());
        const std::string type = answer.contentType.toStdString();
        switch (answer.fault) {
        case Fault::CloseEarly:
            // The full length is announced, but only half the body is written at offset 0, and the
            // next call returns false. A 10-byte body therefore sends 5 bytes and the connection
            // ends short.
            response.set_content_provider(body->size(), type,
                                          [body](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset == 0)
                                                  sink.write(body->data(), body->size() / 2);
                                              return offset == 0;
                                          });
            break;
        case Fault::Chunked:
            // Up to 4096 bytes are written from each offset the sink has reached. A 10000-byte
            // body goes out as 4096, 4096 and 1808 bytes before done().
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
    });
    // Binds to the loopback interface only, on a port the system picks; proxy() reports that port.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() is lost on a server that has not begun to accept yet.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The old value is saved before it is overwritten so that the destructor can restore it. An
    // unset variable reads as empty and comes back as an empty value.
    m_previousProxy = qgetenv("http_proxy");
    qputenv("http_proxy", proxy().toLatin1());
}

LoopbackServer::~LoopbackServer() {
    // Held handlers are woken with m_stopping set before stop(), so the server thread does not sit
    // through a ten-second wait. join() comes after stop() so that listen_after_bind has returned.
    qputenv("http_proxy", m_previousProxy);
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_released.notify_all();
    m_server->stop();
    m_thread.join();
}

void LoopbackServer::serve(const QString& url, const QList<Answer>& answers) {
    std::lock_guard lock(m_mutex);
    // Replaces any queue the address had. The next request for it starts from the head of the new
    // list.
    m_answers[url] = answers;
}

QString LoopbackServer::proxy() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QStringList LoopbackServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackServer::serveValidators(const QString& url, const QByteArray& etag,
                                     const QByteArray& lastModified) {
    const std::lock_guard lock(m_mutex);
    m_validators[url] = {etag, lastModified};
}

std::pair<QByteArray, QByteArray> LoopbackServer::validatorsOf(const QString& url) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_validators.find(url);
    return found == m_validators.end() ? std::pair<QByteArray, QByteArray>() : found->second;
}

QString LoopbackServer::heldRequest() const {
    std::lock_guard lock(m_mutex);
    return m_held;
}

void LoopbackServer::release() {
    {
        std::lock_guard lock(m_mutex);
        ++m_releases;
    }
    m_released.notify_all();
}

QMap<QByteArray, QByteArray> LoopbackServer::headersOf(const QString& url) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_headers.find(url);
    return found == m_headers.end() ? QMap<QByteArray, QByteArray>() : found->second;
}

// The request and its headers are recorded before an answer is chosen, so requests() and
// headersOf() also show 404s and held requests. The head of the queue is answered and dropped
// unless it is the last one, so serving {a, b} gives a, then b, then b again.
std::pair<LoopbackServer::Answer, int> LoopbackServer::next(const QString& url,
                                                            const QMap<QByteArray, QByteArray>& headers) {
    std::lock_guard lock(m_mutex);
    // The ticket is read in the same lock that records the request. A release() made after
    // requests() shows the request therefore counts for it.
    const int ticket = m_releases;
    m_requests.append(url);
    m_headers[url] = headers;
    auto found = m_answers.find(url);
    if (found == m_answers.end() || found->second.isEmpty())
        return {Answer{404, "text/html", "<html><body>Not Found</body></html>", {}, Fault::None}, ticket};
    Answer answer = found->second.first();
    if (found->second.size() > 1)
        found->second.removeFirst();
    return {answer, ticket};
}
