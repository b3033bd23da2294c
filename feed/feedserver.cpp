#include "feedserver.h"

#include "feedpictures.h"

#include "camera/camerasources.h"

#include <httplib.h>

#include <QDateTime>

#include <algorithm>
#include <chrono>

namespace feed {

namespace {

QString absoluteAddress(const httplib::Request& request) {
    const QString target = QString::fromStdString(request.target);
    if (target.startsWith(QLatin1String("http://")))
        return target;
    return QStringLiteral("http://") + QString::fromStdString(request.get_header_value("Host")) + target;
}

// Sleeps in short steps, so that a stopping server is not held up.
void wait(int ms, const std::atomic<bool>& stopping) {
    for (int waited = 0; waited < ms && !stopping; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, ms - waited)));
}

} // namespace

FeedServer::FeedServer() : FeedServer(Distance{}) {}

FeedServer::FeedServer(const Distance& distance)
    : m_server(std::make_unique<httplib::Server>()), m_distance(distance) {
    m_server->set_tcp_nodelay(true);
    // Enough workers for all five sources to wait at once, and the forecast page besides.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(12); };
    m_server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        const QString address = absoluteAddress(request);
        for (int number : m_distance.silent)
            if (address == QLatin1String(camera::source(number).address))
                while (!m_stopping)
                    wait(1000, m_stopping);
        wait(m_distance.delayMs, m_stopping);
        const FeedAnswer answer = answerFor(address, QDateTime::currentDateTime());
        response.status = answer.status;
        response.set_header("Cache-Control", "no-store");
        response.set_content(answer.body.constData(), std::size_t(answer.body.size()),
                             answer.contentType.constData());
    });
}

FeedServer::~FeedServer() {
    stop();
}

bool FeedServer::start(int port) {
    if (port == 0)
        m_port = m_server->bind_to_any_port("127.0.0.1");
    else
        m_port = m_server->bind_to_port("127.0.0.1", port) ? port : -1;
    if (m_port <= 0)
        return false;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() is lost on a server that has not begun to accept yet.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void FeedServer::stop() {
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    m_server->stop();
    m_thread.join();
}

} // namespace feed
