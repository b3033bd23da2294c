#pragma once

#include "feedpictures.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

namespace feed {

// The local feed as an HTTP proxy on a loopback port: it answers requests for absolute addresses
// ("GET http://host/path") from answerFor(), drawn at most once a second for each address, and
// requests with a Host header the same way. It forwards nothing anywhere.
class FeedServer {
public:
    // How far away the feed seems: each answer waits delayMs first; the sources named in silent
    // (1 to 5) accept their requests and never answer, as a dead camera server does.
    struct Distance {
        int delayMs = 0;
        QList<int> silent;
    };

    FeedServer();
    explicit FeedServer(const Distance& distance);
    ~FeedServer();
    FeedServer(const FeedServer&) = delete;
    FeedServer& operator=(const FeedServer&) = delete;

    // Camera 1..4 answers every request with one picture of the given size, drawn here once, instead of
    // its live pictures: a camera whose server sends far more than any control shows. Call it before
    // start().
    void serveLargePicture(int camera, const QSize& size);

    // Binds 127.0.0.1 on the port (0: any free one) and serves on a thread of its own. Returns
    // false when the port cannot be bound.
    bool start(int port = 0);
    void stop();
    int port() const { return m_port; }

private:
    FeedAnswer currentAnswer(const QString& address);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    Distance m_distance;
    int m_largeCamera = 0;
    QByteArray m_largePicture;
    std::atomic<bool> m_stopping = false;
    std::mutex m_answersMutex;
    // The answers of the current second, each with the second it was drawn for.
    QHash<QString, std::pair<qint64, FeedAnswer>> m_answers;
};

} // namespace feed
