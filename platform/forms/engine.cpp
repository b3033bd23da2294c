/*
 * Implements the engine: run shows the startup form through guard and enters the event loop only
 * if a form is still loaded and nothing has ended the program. guard counts nested handlers and
 * turns a RuntimeError or std::exception into report. Windows queued by disposeWindow are deleted
 * once the outermost handler returns. When the loaded-form count falls to zero, the program ends
 * normally.
 */
#include "engine.h"

#include "app.h"
#include "form.h"
#include "sessionend.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace platform {

void ProcessEnd::endNormally(int status) {
    QCoreApplication::exit(status);
}

void ProcessEnd::endAfterFailure(int status) {
    // _Exit skips destructors and atexit handlers, so C streams are flushed here or buffered
    // output would be lost.
    std::fflush(nullptr);
    std::_Exit(status);
}

Engine::Engine(MessageBox& messageBox, ProgramEnd& programEnd)
    : m_messageBox(messageBox), m_programEnd(programEnd) {}

int Engine::run(Form& startup) {
    endOnSessionRequest([this] {
        m_ended = true;
        m_programEnd.endNormally(EXIT_SUCCESS);
    });
    guard([&] { startup.Show(); });
    // The program may have ended already, inside the start-up form's load.
    if (m_ended || m_loaded == 0)
        return m_status;
    return QApplication::exec();
}

void Engine::guard(const std::function<void()>& entry) noexcept {
    if (m_ended)
        return;
    // Handlers nest: a message box runs its own event loop inside a handler, so only the return to
    // zero marks none running.
    ++m_handlersRunning;
    try {
        entry();
    } catch (const RuntimeError& error) {
        report(error);
    } catch (const std::exception& error) {
        report(
            RuntimeError(51, QStringLiteral("Internal error: %1").arg(QString::fromLocal8Bit(error.what()))));
    }
    if (--m_handlersRunning == 0)
        for (const QPointer<QWidget>& window : std::exchange(m_windowsToDispose, {}))
            if (window)
                window->deleteLater();
}

int Engine::msgBox(const QString& prompt, int buttons, const QString& title) {
    return m_messageBox.show(prompt, buttons, title.isEmpty() ? App::title() : title);
}

void Engine::disposeWindow(QWidget* window) {
    if (m_handlersRunning == 0)
        window->deleteLater();
    else
        m_windowsToDispose.append(window);
}

void Engine::report(const RuntimeError& error) {
    // A handler failing inside the report's own message box loop is not reported a second time.
    if (m_reporting || m_ended)
        return;
    m_reporting = true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(App::title()), error.what());
    std::fflush(stderr);
    msgBox(QStringLiteral("Run-time error '%1':\n\n%2").arg(error.number()).arg(error.text()), MsgOkOnly);
    m_ended = true;
    m_status = EXIT_FAILURE;
    m_reporting = false;
    m_programEnd.endAfterFailure(EXIT_FAILURE);
}

void Engine::formLoaded() {
    ++m_loaded;
}

void Engine::formDestroyed() {
    --m_loaded;
}

void Engine::formUnloaded() {
    if (--m_loaded == 0 && !m_ended) {
        m_ended = true;
        m_programEnd.endNormally(EXIT_SUCCESS);
    }
}

} // namespace platform
