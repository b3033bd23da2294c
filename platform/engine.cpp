/*
 * Keeps the forms engine's process-wide state in file-scope variables: loaded forms, running
 * guarded handlers, windows awaiting deletion, and whether the program has ended. run sets up
 * session-signal handling, shows the startup form inside guard and enters the event loop. guard
 * hands caught errors to report, which shows a message box and calls the fatal end handler.
 * formUnloaded calls the normal end handler when the last loaded form goes.
 */
#include "engine.h"

#include "app.h"
#include "form.h"
#include "messagebox.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {
int loaded = 0;
// Counts nested guard calls; queued windows are deleted only once it is back at zero.
int handlersRunning = 0;
QList<QPointer<QWidget>> windowsToDispose;
bool hasEnded = false;
bool reporting = false;

void endNormally(int status) { QCoreApplication::exit(status); }

[[noreturn]] void endAfterFailure(int status) {
    // _Exit runs no destructors or atexit handlers and is not documented to flush stdio, so
    // buffered output is flushed here first.
    std::fflush(nullptr);
    std::_Exit(status);
}

Engine::EndHandler normalEnd = endNormally;
Engine::EndHandler fatalEnd = endAfterFailure;

// A request from the session to end (SIGTERM, SIGINT) ends the event loop normally, as the last
// window closing would; the signal handler only writes a byte that the event loop then reads.
int signalPipe[2] = {-1, -1};

void onEndSignal(int) {
    const char byte = 1;
    // Only write is called in the handler, as it is async-signal-safe; the byte goes in at end 0
    // and is read at end 1.
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

void endOnSessionSignals() {
    // Without the socket pair the signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] const auto got = ::read(signalPipe[1], &byte, 1);
        QCoreApplication::exit(EXIT_SUCCESS);
    });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
} // namespace

int Engine::run(Form& startup) {
    endOnSessionSignals();
    guard([&] { startup.Show(); });
    // A failed startup (hasEnded) or one that left no form loaded never enters the event loop.
    if (hasEnded || loaded == 0)
        return hasEnded ? EXIT_FAILURE : EXIT_SUCCESS;
    return QApplication::exec();
}

void Engine::guard(const std::function<void()>& entry) noexcept {
    if (hasEnded)
        return;
    ++handlersRunning;
    try {
        entry();
    } catch (const RuntimeError& error) {
        report(error);
    } catch (const std::exception& error) {
        report(RuntimeError(51, QStringLiteral("Internal error: %1").arg(QString::fromLocal8Bit(error.what()))));
    }
    if (--handlersRunning == 0) {
        // The list is taken out before walking it; QPointer skips windows already destroyed.
        for (const QPointer<QWidget>& window : std::exchange(windowsToDispose, {}))
            if (window)
                window->deleteLater();
    }
}

void Engine::disposeWindow(QWidget* window) {
    if (handlersRunning == 0)
        window->deleteLater();
    else
        windowsToDispose.append(window);
}

QString Engine::reportText(const RuntimeError& error) {
    return QStringLiteral("Run-time error '%1':\n\n%2").arg(error.number()).arg(error.text());
}

void Engine::report(const RuntimeError& error) {
    // reporting stops a second report from a handler run while the message box spins events;
    // hasEnded limits reporting to once.
    if (reporting || hasEnded)
        return;
    reporting = true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(App::Title()), error.what());
    std::fflush(stderr);
    MsgBox(reportText(error), MsgOkOnly);
    // Set before fatalEnd, so when a test's handler returns, guard ignores later entries and
    // formUnloaded never calls the normal end.
    hasEnded = true;
    reporting = false;
    fatalEnd(EXIT_FAILURE);
}

int Engine::loadedForms() { return loaded; }
bool Engine::ended() { return hasEnded; }

void Engine::setEndHandlers(EndHandler normal, EndHandler fatal) {
    normalEnd = normal ? std::move(normal) : EndHandler(endNormally);
    fatalEnd = fatal ? std::move(fatal) : EndHandler(endAfterFailure);
}

void Engine::resetForTests() {
    hasEnded = false;
    reporting = false;
}

void Engine::formLoaded() { ++loaded; }

void Engine::formDestroyed() { --loaded; }

void Engine::formUnloaded() {
    // The normal end fires only if nothing has ended the program yet, e.g. not after a fatal
    // report.
    if (--loaded == 0 && !hasEnded) {
        hasEnded = true;
        normalEnd(EXIT_SUCCESS);
    }
}

} // namespace platform
