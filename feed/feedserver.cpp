#include "feedserver.h"

#include "feedpictures.h"

#include "camera/camerasources.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QStringList>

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

// An HTTP date, as Last-Modified gives it: "Sun, 06 Nov 1994 08:49:37 GMT".
const QString kHttpDate = QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'");

QByteArray httpDate(qint64 secondsSinceEpoch) {
    return QLocale::c()
        .toString(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC), kHttpDate)
        .toLatin1();
}

// Qt's RFC 2822 dates take a numeric zone, not the GMT every HTTP date ends with.
QDateTime fromHttpDate(const QString& text) {
    QDateTime date = QLocale::c().toDateTime(text.trimmed(), kHttpDate);
    if (!date.isValid())
        return QDateTime::fromString(text.trimmed(), Qt::RFC2822Date);
    date.setTimeSpec(Qt::UTC);
    return date;
}

// Whether the request names the answer as the one it has: If-None-Match decides when it is sent (any
// of its tags, weak or strong, or *), If-Modified-Since otherwise (a date not before the answer's).
bool sameAsAsked(const httplib::Request& request, const QByteArray& etag, qint64 madeAt) {
    if (request.has_header("If-None-Match")) {
        const QByteArray tags = QByteArray::fromStdString(request.get_header_value("If-None-Match"));
        for (QByteArray tag : tags.split(',')) {
            tag = tag.trimmed();
            if (tag.startsWith("W/"))
                tag = tag.mid(2);
            if (tag == "*" || tag == etag)
                return true;
        }
        return false;
    }
    if (request.has_header("If-Modified-Since")) {
        const QDateTime since =
            fromHttpDate(QString::fromStdString(request.get_header_value("If-Modified-Since")));
        return since.isValid() && madeAt <= since.toSecsSinceEpoch();
    }
    return false;
}

} // namespace

FeedServer::FeedServer() : FeedServer(Distance{}) {}

FeedServer::FeedServer(const Distance& distance)
    : m_server(std::make_unique<httplib::Server>()), m_distance(distance) {
    m_server->set_tcp_nodelay(true);
    m_server->new_task_queue = [] { return new ThreadPerConnection; };
    m_server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        const QString address = absoluteAddress(request);
        response.set_header("Cache-Control", "no-store");
        if (address == QLatin1String(kCountsAddress)) {
            const QByteArray text = counts();
            response.set_content(text.constData(), std::size_t(text.size()), "text/plain; charset=utf-8");
            return;
        }
        count(address, false);
        for (int number : m_distance.silent)
            if (address == QLatin1String(camera::source(number).address))
                while (!m_stopping)
                    wait(1000, m_stopping);
        wait(m_distance.delayMs, m_stopping);
        const Served answer =
            m_largeCamera != 0 && address == QLatin1String(camera::source(m_largeCamera).address)
                ? largeAnswer()
                : currentAnswer(address);
        if (!answer.etag.isEmpty()) {
            response.set_header("ETag", answer.etag.toStdString());
            response.set_header("Last-Modified", answer.lastModified.toStdString());
            if (sameAsAsked(request, answer.etag, answer.madeAt)) {
                count(address, true);
                response.status = 304;
                return;
            }
        }
        response.status = answer.answer.status;
        response.set_content(answer.answer.body.constData(), std::size_t(answer.answer.body.size()),
                             answer.answer.contentType.constData());
    });
}

FeedServer::Served FeedServer::served(const FeedAnswer& answer, qint64 madeAt) {
    Served served{answer, madeAt, {}, {}};
    if (answer.status == 200) {
        served.etag =
            '"' + QCryptographicHash::hash(answer.body, QCryptographicHash::Sha1).toHex().left(20) + '"';
        served.lastModified = httpDate(madeAt);
    }
    return served;
}

void FeedServer::setPictures(Pictures pictures) {
    m_pictures = pictures;
    if (pictures != Pictures::Changing)
        return;
    // Drawn a second apart, so that each shows another time and has its own Last-Modified, neither of
    // them in the future.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime before = now.addSecs(-1);
    for (const camera::CameraSource& source : camera::kSources) {
        const QString address = QString::fromLatin1(source.address);
        m_changing.insert(address, {{served(answerFor(address, before), before.toSecsSinceEpoch()),
                                     served(answerFor(address, now), now.toSecsSinceEpoch())},
                                    0});
    }
}

FeedServer::Served FeedServer::currentAnswer(const QString& address) {
    if (m_pictures == Pictures::Changing) {
        const std::lock_guard lock(m_answersMutex);
        const auto kept = m_changing.find(address);
        if (kept != m_changing.end())
            return kept->first[std::size_t(kept->second++ % 2)];
    }
    // Drawn at most once a second for each address, as a camera server keeps its latest still: the
    // pictures show the time to the second, so every request within it gets the same one. Drawing
    // them costs the feed far more than serving them, and a benchmark through it would mostly time
    // the feed.
    const bool frozen = m_pictures == Pictures::Frozen;
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 second = now.toSecsSinceEpoch();
    {
        const std::lock_guard lock(m_answersMutex);
        const auto kept = m_answers.constFind(address);
        if (kept != m_answers.cend() && (frozen || kept->first == second))
            return kept->second;
    }
    const Served answer = served(answerFor(address, now), second);
    const std::lock_guard lock(m_answersMutex);
    if (frozen) {
        // Another request may have drawn it meanwhile: the first one drawn is the one kept.
        const auto kept = m_answers.constFind(address);
        if (kept != m_answers.cend())
            return kept->second;
    } else {
        m_answers.removeIf([second](const auto& kept) { return kept.value().first < second; });
    }
    m_answers.insert(address, {second, answer});
    return answer;
}

void FeedServer::count(const QString& address, bool notModified) {
    const std::lock_guard lock(m_countsMutex);
    Count& count = m_counts[address];
    ++(notModified ? count.notModified : count.requests);
}

QByteArray FeedServer::counts() {
    const std::lock_guard lock(m_countsMutex);
    QStringList addresses = m_counts.keys();
    addresses.sort();
    QByteArray text;
    for (const QString& address : std::as_const(addresses)) {
        const Count& count = m_counts[address];
        text += QByteArray::number(count.requests) + ' ' + QByteArray::number(count.notModified) + ' ' +
                address.toUtf8() + '\n';
    }
    return text;
}

FeedServer::~FeedServer() {
    stop();
}

void FeedServer::serveLargePicture(int camera, const QSize& size) {
    m_largeCamera = camera;
    m_largeSize = size;
}

void FeedServer::drawLargePictures() {
    const QDateTime now = QDateTime::currentDateTime();
    QList<QDateTime> moments{now};
    if (m_pictures == Pictures::Changing)
        moments.prepend(now.addSecs(-1));
    for (const QDateTime& moment : std::as_const(moments))
        m_largePictures.append(served({200, "image/jpeg", cameraPicture(m_largeCamera, moment, m_largeSize)},
                                      moment.toSecsSinceEpoch()));
}

FeedServer::Served FeedServer::largeAnswer() {
    const std::lock_guard lock(m_answersMutex);
    return m_largePictures[m_largeServed++ % m_largePictures.size()];
}

bool FeedServer::start(int port) {
    if (m_largeCamera != 0 && m_largePictures.isEmpty())
        drawLargePictures();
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
