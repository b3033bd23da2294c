#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace platform {

constexpr int icString = 0;
constexpr int icByteArray = 1;

// States a transfer reports through StateChanged.
constexpr int icReceivingResponse = 7;

// The HTTP client control: fetches a URL's whole response body over plain HTTP, blocking the
// calling thread until the transfer has ended, with no events pumped meanwhile. The proxy comes
// from the environment (http_proxy, no_proxy). Every transfer is bounded in time and size, so a
// dead, slow or hostile server can hold the window only for a while and cannot exhaust memory.
class Inet : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Inet)
public:
    struct Limits {
        int connectTimeoutMs = 8000;
        int lowSpeedSeconds = 8; // abort when less than one byte a second arrives for this long
        int totalTimeoutMs = 12000;
        qint64 maxBodyBytes = 32 * 1024 * 1024;
        int maxRedirects = 5;
    };

    explicit Inet(QObject* parent = nullptr);
    ~Inet() override;

    // Returns the whole response body whatever the HTTP status; ResponseCode() then tells the
    // status. Throws a run-time error naming the address and the cause when the transfer fails.
    QByteArray OpenURL(const QString& url, int dataType = icByteArray);
    // The HTTP status of the last transfer that ended, 0 before any or after a failed one.
    int responseCode() const { return m_responseCode; }

    const Limits& limits() const { return m_limits; }
    void setLimits(const Limits& limits) { m_limits = limits; }

signals:
    // Emitted on the transferring thread, repeatedly, while a transfer waits for or receives its
    // answer; only while something is connected to it does the transfer report its progress.
    void StateChanged(int State);

private:
    void* m_curl = nullptr; // CURL*, kept so the connection to a server or proxy is reused
    Limits m_limits;
    int m_responseCode = 0;
};

} // namespace platform
