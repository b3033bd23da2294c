#include "feedserver.h"

#include "feedpictures.h"

#include <httplib.h>

#include <QDateTime>

#include <chrono>

namespace feed {

namespace {

QString absoluteAddress(const httplib::Request& request) {
    const QString target = QString::fromStdString(request.target);
    if (target.startsWith(QLatin1String("http://")))
        return target;
    return QStringLiteral("http://") + QString::fromStdString(request.get_header_value("Host")) + target;
}

} // namespace

FeedServer::FeedServer() : m_server(std::make_unique<httplib::Server>()) {
    m_server->set_tcp_nodelay(true);
    m_server->Get(".*", [](const httplib::Request& request, httplib::Response& response) {
        const FeedAnswer answer = answerFor(absoluteAddress(request), QDateTime::currentDateTime());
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
    m_server->stop();
    m_thread.join();
}

} // namespace feed
