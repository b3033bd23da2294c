#include "sessionend.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace platform {

// The session's end reaches a windowed program as a request to save its state; the program keeps
// nothing to save, so it ends at once.
void endOnSessionRequest(std::function<void()> end) {
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp,
                     [end = std::move(end)](QSessionManager&) { end(); });
}

} // namespace platform
