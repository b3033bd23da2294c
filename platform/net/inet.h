#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace platform {

// States a transfer reports through stateChanged.
constexpr int icError = 11;
constexpr int icResponseCompleted = 12;

// The HTTP client control: fetches a URL's whole response body over plain HTTP. A transfer runs from
// the event loop, beside those of the other controls, while the program goes on; its end is reported
// through stateChanged. The proxy comes from the environment (http_proxy, no_proxy). Every transfer
// is bounded in time and size, so a dead, slow or hostile server can hold it only for a while and
// cannot exhaust memory. Every request asks for a fresh answer, never one a cache kept.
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

    // Starts fetching url and returns at once. A transfer still running is abandoned first.
    // stateChanged(icResponseCompleted) reports an answer, whatever its HTTP status;
    // stateChanged(icError) a transfer that failed.
    void execute(const QString& url);
    // Abandons the transfer in progress, if any; nothing is reported for it.
    void cancel();
    bool isExecuting() const { return m_transfer != nullptr; }

    // The last transfer that ended: its whole body and HTTP status after an answer; a text naming the
    // address and the cause after a failure. Empty, 0 and empty before any.
    const QByteArray& responseBody() const { return m_body; }
    int responseCode() const { return m_responseCode; }
    const QString& failure() const { return m_failure; }

    const Limits& limits() const { return m_limits; }
    void setLimits(const Limits& limits) { m_limits = limits; }

signals:
    void stateChanged(int state);

private:
    friend class TransferDriver;
    friend struct InetReceiver;
    void ended(int curlResult);

    void* m_transfer = nullptr; // CURL* while a transfer runs
    Limits m_limits;
    QString m_url;
    QByteArray m_body;
    bool m_overCap = false;
    char m_reason[256] = {};
    int m_responseCode = 0;
    QString m_failure;
};

} // namespace platform
