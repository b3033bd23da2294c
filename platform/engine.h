#pragma once

#include "runtimeerror.h"

#include <QString>

class QWidget;

#include <functional>

namespace platform {

class Form;

// The forms engine's own duties: every entry from the event loop runs through guard(), which
// turns an uncaught run-time error into the engine's report (a message box with the error's
// number and text) and then ends the program with a non-zero status, saving nothing. The program
// also ends, normally, when its last form is unloaded.
class Engine {
public:
    // Shows the startup form (loading it first) and runs the event loop while any form is loaded.
    static int run(Form& startup);

    static void guard(const std::function<void()>& entry) noexcept;
    static void report(const RuntimeError& error);
    static QString reportText(const RuntimeError& error);

    static int loadedForms();
    static bool ended();

    // How the program ends; tests put recorders here instead of leaving the process.
    using EndHandler = std::function<void(int status)>;
    static void setEndHandlers(EndHandler normalEnd, EndHandler fatalEnd);
    static void resetForTests();

private:
    friend class Form;
    static void formLoaded();
    static void formUnloaded();
    static void formDestroyed(); // a loaded form destroyed without unloading, at the program's end
    // Deletes an unloaded form's window once no handler runs any more: a handler that unloaded its
    // own window, or one that pumped events while another unloaded it, may still hold its controls.
    static void disposeWindow(QWidget* window);
};

// Runs a handler as an entry from the event loop: see Engine::guard.
template <typename Handler> auto guarded(Handler handler) {
    return [handler](auto&&...) { Engine::guard(handler); };
}

} // namespace platform
