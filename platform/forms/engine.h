#pragma once

#include "messagebox.h"

#include "platform/error/runtimeerror.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace platform {

class Form;

// How the program ends: normally, when its last form is unloaded or the session asks it to; or after
// the engine's report of an unhandled error, at once, saving nothing.
class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;
    virtual void endNormally(int status) = 0;
    virtual void endAfterFailure(int status) = 0;
};

// Ends the process: the event loop returns the status, or the process exits at once.
class ProcessEnd final : public ProgramEnd {
public:
    void endNormally(int status) override;
    [[noreturn]] void endAfterFailure(int status) override;
};

// The forms engine's own duties. Every entry from the event loop runs through guard(), which turns an
// uncaught run-time error into the engine's report (a message box with the error's number and text)
// and then ends the program after the failure. The program also ends, normally, when its last form is
// unloaded. A handler never waits for the world outside: what takes time runs beside the window and
// comes back as an entry of its own.
class Engine {
public:
    Engine(MessageBox& messageBox, ProgramEnd& programEnd);
    Q_DISABLE_COPY_MOVE(Engine)

    // Shows the startup form (loading it first) and runs the event loop while any form is loaded and
    // the session has not asked the program to end, asking while the start still runs included.
    int run(Form& startup);

    void guard(const std::function<void()>& entry) noexcept;
    // A handler as an entry from the event loop, for connecting to a signal.
    template <typename Handler> auto guarded(Handler handler) {
        return [this, handler](auto&&...) { guard(handler); };
    }

    // The modal message box; without a title the program's title is used.
    int msgBox(const QString& prompt, int buttons = MsgOkOnly, const QString& title = QString());

    int loadedForms() const { return m_loaded; }
    bool ended() const { return m_ended; }

private:
    friend class Form;
    void report(const RuntimeError& error);
    void formLoaded();
    void formUnloaded();
    void formDestroyed(); // a loaded form destroyed without unloading, at the program's end
    // Deletes an unloaded form's window once no handler runs any more: a handler that unloaded its
    // own window, or one whose message box let another unload it, may still hold its controls.
    void disposeWindow(QWidget* window);

    MessageBox& m_messageBox;
    ProgramEnd& m_programEnd;
    int m_loaded = 0;
    int m_handlersRunning = 0;
    QList<QPointer<QWidget>> m_windowsToDispose;
    int m_status = 0;
    bool m_ended = false;
    bool m_reporting = false;
};

} // namespace platform
