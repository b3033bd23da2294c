#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

// An HTTP proxy on a loopback port that answers absolute addresses with canned answers, for the
// lifetime of a test; while it lives, http_proxy points at it. Every request is recorded.
class LoopbackServer {
public:
    enum class Fault {
        None,
        CloseEarly,        // announces the whole body, sends half of it and closes the connection
        Chunked,           // sends the body in chunks, without a length
        HoldUntilReleased, // answers only once the test next calls release(), or after ten seconds
    };
    struct Answer {
        int status = 200;
        QByteArray contentType = "application/octet-stream";
        QByteArray body;
        QByteArray location; // for redirects
        Fault fault = Fault::None;
    };

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Successive requests for the address get the answers in turn; the last one repeats.
    void serve(const QString& url, const QList<Answer>& answers);
    void serve(const QString& url, const Answer& answer) { serve(url, QList<Answer>{answer}); }
    // Headers every answer for the address carries from now on, and answers 304 Not Modified to a
    // request that sends one of the validators back (If-None-Match with the ETag, If-Modified-Since
    // with the Last-Modified given).
    void serveValidators(const QString& url, const QByteArray& etag, const QByteArray& lastModified);

    QString proxy() const;
    QStringList requests() const;
    // The headers of the last request for the address, names in lower case.
    QMap<QByteArray, QByteArray> headersOf(const QString& url) const;
    // The address of the answer held last, while any is held; release() lets every held answer go.
    QString heldRequest() const;
    void release();

private:
    std::pair<QByteArray, QByteArray> validatorsOf(const QString& url) const;
    // The answer, and the number of releases so far: a held answer waits for the next one.
    std::pair<Answer, int> next(const QString& url, const QMap<QByteArray, QByteArray>& headers);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    QByteArray m_previousProxy;

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::map<QString, QList<Answer>> m_answers;
    QStringList m_requests;
    std::map<QString, QMap<QByteArray, QByteArray>> m_headers;
    std::map<QString, std::pair<QByteArray, QByteArray>> m_validators;
    QString m_held;
    int m_releases = 0;
    bool m_stopping = false;
};
