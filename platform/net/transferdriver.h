#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>

class QSocketNotifier;

namespace platform {

class Inet;

// Runs the transfers of every HTTP client control of the program at once, from the event loop: one
// libcurl multi handle, whose sockets are watched by socket notifiers and whose time-outs by a timer.
class TransferDriver : public QObject {
    Q_OBJECT
public:
    // The program's driver, made on first use and ended with the application.
    static TransferDriver& instance();

    void add(Inet& inet, void* easy);
    // Takes a transfer out of the driver, if there is one; the caller then ends it.
    static void remove(void* easy);

private:
    explicit TransferDriver(QObject* parent);
    ~TransferDriver() override;

    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    static int onSocket(void* easy, qintptr socket, int what, void* driver, void*);
    static int onTimer(void* multi, long timeoutMs, void* driver);
    void watch(qintptr socket, int what);
    void act(qintptr socket, int events);
    void reportEnded();

    void* m_multi = nullptr; // CURLM*
    QHash<qintptr, Watch> m_watches;
    QTimer m_timer;
};

} // namespace platform
