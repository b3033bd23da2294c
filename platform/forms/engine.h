#pragma once

#include "messagebox.h"

#include "platform/error/runtimeerror.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QEventLoop;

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

// What an entry from the event loop is, which decides when it runs while a handler waits.
enum class Entry {
    Input, // a click, a key, a menu command: waits for a waiting handler to end
    Timer, // runs at once
    End,   // ends a window or the program: runs at once
};

// The forms engine's own duties. Every entry from the event loop runs through guard(), which turns an
// uncaught run-time error into the engine's report (a message box with the error's number and text)
// and then ends the program after the failure. The program also ends, normally, when its last form is
// unloaded.
//
// A handler may wait for something with the windows alive (Wait): they repaint, timers tick, the
// window manager and screen readers get their answers, and the program can be ended. Input that
// arrives meanwhile takes effect afterwards, in order, once the outermost handler has returned, as it
// would if the handler held the thread.
class Engine {
public:
    Engine(MessageBox& messageBox, ProgramEnd& programEnd);
    Q_DISABLE_COPY_MOVE(Engine)

    // Shows the startup form (loading it first) and runs the event loop while any form is loaded and
    // the session has not asked the program to end, asking while the start still runs included.
    int run(Form& startup);

    void guard(const std::function<void()>& entry, Entry kind = Entry::Input) noexcept;
    // A handler as an entry from the event loop, for connecting to a signal.
    template <typename Handler> auto guarded(Handler handler, Entry kind = Entry::Input) {
        return [this, handler, kind](auto&&...) { guard(handler, kind); };
    }

    // Runs loop until it is quit, the program ends or form is unloaded; input meanwhile waits, as
    // described above. Returns false when the program ended or the form was unloaded.
    bool waitAlive(QEventLoop& loop, const Form& form);
    // Delivers what is already pending, such as the exposure and paint of a window just shown, and
    // returns; input waits as in waitAlive. Returns false when the program ended or the form was
    // unloaded meanwhile.
    bool catchUp(const Form& form);

    // The modal message box; without a title the program's title is used.
    int msgBox(const QString& prompt, int buttons = MsgOkOnly, const QString& title = QString());

    int loadedForms() const { return m_loaded; }
    bool ended() const { return m_ended; }

private:
    friend class Form;
    void report(const RuntimeError& error);
    void runEntry(const std::function<void()>& entry) noexcept;
    void runDeferred();
    void formLoaded();
    void formUnloaded();
    void formDestroyed(); // a loaded form destroyed without unloading, at the program's end
    // Deletes an unloaded form's window once no handler runs any more: a handler that unloaded its
    // own window, or one that pumped events while another unloaded it, may still hold its controls.
    void disposeWindow(QWidget* window);

    MessageBox& m_messageBox;
    ProgramEnd& m_programEnd;
    int m_loaded = 0;
    int m_handlersRunning = 0;
    QList<QPointer<QWidget>> m_windowsToDispose;
    int m_waiting = 0;
    bool m_runningDeferred = false;
    QList<std::function<void()>> m_deferred;
    int m_status = 0;
    bool m_ended = false;
    bool m_reporting = false;
};

} // namespace platform
