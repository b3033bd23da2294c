#pragma once

#include "feedpictures.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

namespace feed {

// The address at which the feed tells how many requests it has had for each address, as text/plain
// lines "<requests> <answered 304> <address>". Requests for it are not counted.
inline constexpr const char* kCountsAddress = "http://feed.quendral.example/requests";

// The local feed as an HTTP proxy on a loopback port: it answers requests for absolute addresses
// ("GET http://host/path") from answerFor(), drawn at most once a second for each address, and
// requests with a Host header the same way. It forwards nothing anywhere.
//
// Every picture and page it answers with carries an ETag and a Last-Modified (the second it was
// drawn). A request that sends them back gets 304 Not Modified, without a body, while the answer is
// the same: If-None-Match decides when it is sent (any of its tags, or *), If-Modified-Since
// otherwise (a date not before the answer's).
class FeedServer {
public:
    // How far away the feed seems: each answer waits delayMs first; the sources named in silent
    // (1 to 5) accept their requests and never answer, as a dead camera server does.
    struct Distance {
        int delayMs = 0;
        QList<int> silent;
    };

    // What the pictures do from one request to the next.
    enum class Pictures {
        Live,     // drawn anew once a second, showing the time, as a camera keeps its latest still
        Frozen,   // each address's answer drawn once, at its first request, and the same ever after
        Changing, // two answers drawn at start for each source and served in turn: every request for a
                  // source gets another picture than the one before it, at no cost of drawing
    };

    FeedServer();
    explicit FeedServer(const Distance& distance);
    ~FeedServer();
    FeedServer(const FeedServer&) = delete;
    FeedServer& operator=(const FeedServer&) = delete;

    // Camera 1..4 answers every request with one picture of the given size, drawn once at start(),
    // instead of its live pictures: a camera whose server sends far more than any control shows. With
    // changing pictures it sends two such pictures in turn. Call it before start().
    void serveLargePicture(int camera, const QSize& size);

    // Live unless told otherwise. Call it before start().
    void setPictures(Pictures pictures);

    // Binds 127.0.0.1 on the port (0: any free one) and serves on a thread of its own. Returns
    // false when the port cannot be bound.
    bool start(int port = 0);
    void stop();
    int port() const { return m_port; }

private:
    // An answer as it is served, with what identifies it.
    struct Served {
        FeedAnswer answer;
        qint64 madeAt = 0; // seconds since the epoch
        QByteArray etag;
        QByteArray lastModified;
    };
    struct Count {
        qint64 requests = 0;
        qint64 notModified = 0;
    };

    static Served served(const FeedAnswer& answer, qint64 madeAt);
    Served currentAnswer(const QString& address);
    void drawLargePictures();
    Served largeAnswer();
    void count(const QString& address, bool notModified);
    QByteArray counts();

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    Distance m_distance;
    int m_largeCamera = 0;
    QSize m_largeSize;
    QList<Served> m_largePictures; // drawn once, at start
    qint64 m_largeServed = 0;
    Pictures m_pictures = Pictures::Live;
    std::atomic<bool> m_stopping = false;
    std::mutex m_answersMutex;
    // The answers of the current second, each with the second it was drawn for; all that were ever
    // drawn, when frozen.
    QHash<QString, std::pair<qint64, Served>> m_answers;
    // Changing: each source's two answers, and how many requests it has had.
    QHash<QString, std::pair<std::array<Served, 2>, qint64>> m_changing;
    std::mutex m_countsMutex;
    QHash<QString, Count> m_counts;
};

} // namespace feed
