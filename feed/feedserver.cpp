#include "feedserver.h"

#include "feedpictures.h"

#include "camera/camerasources.h"

#include <httplib.h>

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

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

// Every connection is served on a thread of its own. A fixed pool would be used up by the requests of
// silent sources, which hold their threads until the server stops, and the other sources would then
// stop answering too.
class ThreadPerConnection final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> serve) override {
        const std::lock_guard lock(m_mutex);
        joinEnded();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        m_threads.push_back({std::thread([serve = std::move(serve), ended] {
                                 serve();
                                 *ended = true;
                             }),
                             ended});
    }

    void shutdown() override {
        const std::lock_guard lock(m_mutex);
        for (Connection& connection : m_threads)
            connection.thread.join();
        m_threads.clear();
    }

private:
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    void joinEnded() {
        const auto ended = std::partition(m_threads.begin(), m_threads.end(),
                                          [](const Connection& connection) { return !*connection.ended; });
        for (auto it = ended; it != m_threads.end(); ++it)
            it->thread.join();
        m_threads.erase(ended, m_threads.end());
    }

    std::mutex m_mutex;
    std::vector<Connection> m_threads;
};

} // namespace

FeedServer::FeedServer() : FeedServer(Distance{}) {}

FeedServer::FeedServer(const Distance& distance)
    : m_server(std::make_unique<httplib::Server>()), m_distance(distance) {
    m_server->set_tcp_nodelay(true);
    m_server->new_task_queue = [] { return new ThreadPerConnection; };
    m_server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        const QString address = absoluteAddress(request);
        for (int number : m_distance.silent)
            if (address == QLatin1String(camera::source(number).address))
                while (!m_stopping)
                    wait(1000, m_stopping);
        wait(m_distance.delayMs, m_stopping);
        const FeedAnswer answer =
            m_largeCamera != 0 && address == QLatin1String(camera::source(m_largeCamera).address)
                ? FeedAnswer{200, "image/jpeg", m_largePicture}
                : currentAnswer(address);
        response.status = answer.status;
        response.set_header("Cache-Control", "no-store");
        response.set_content(answer.body.constData(), std::size_t(answer.body.size()),
                             answer.contentType.constData());
    });
}

FeedAnswer FeedServer::currentAnswer(const QString& address) {
    // Drawn at most once a second for each address, as a camera server keeps its latest still: the
    // pictures show the time to the second, so every request within it gets the same one. Drawing
    // them costs the feed far more than serving them, and a benchmark through it would mostly time
    // the feed.
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 second = now.toSecsSinceEpoch();
    {
        const std::lock_guard lock(m_answersMutex);
        const auto kept = m_answers.constFind(address);
        if (kept != m_answers.cend() && kept->first == second)
            return kept->second;
    }
    const FeedAnswer answer = answerFor(address, now);
    const std::lock_guard lock(m_answersMutex);
    m_answers.removeIf([second](const auto& kept) { return kept.value().first < second; });
    m_answers.insert(address, {second, answer});
    return answer;
}

FeedServer::~FeedServer() {
    stop();
}

void FeedServer::serveLargePicture(int camera, const QSize& size) {
    m_largeCamera = camera;
    m_largePicture = cameraPicture(camera, QDateTime::currentDateTime(), size);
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
