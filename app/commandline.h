#pragma once

#include <functional>
#include <optional>
#include <string>

namespace app {

// What the command line asks for. It takes --help, --version and the options every Qt program takes,
// each with its value; any other option, and any argument, is a mistake.
struct CommandLine {
    enum class Request { Run, Help, Version, Mistake };
    Request request = Request::Run;
    // For a mistake, what is wrong: "unknown option '--colour'".
    std::string mistake;
    // The value of -platform, empty when it is not given.
    std::string platform;
    // Whether -display names an X display.
    bool display = false;
};

// Reads the arguments after the program's name, left to right; the first help, version or mistake
// decides.
CommandLine readCommandLine(int argc, const char* const* argv);

// An environment variable's value, or null when it is not set.
using Environment = std::function<const char*(const char* name)>;

// Whether the window system Qt would start on can be reached, judged before Qt tries, as Qt ends the
// process with an abort when it cannot: the platform plugins that -platform or QT_QPA_PLATFORM name (or
// the system's own) and the variables that tell them where the display is. A plugin that needs no
// display (offscreen, minimal, vnc, ...) is left to Qt.
bool displayReachable(const CommandLine& commandLine, const Environment& environment);

// Answers what is answered before any window or display is needed: help and version on standard
// output (status 0), a mistake in the command line with the usage on standard error (2), a display
// that cannot be reached with one line on standard error (1). Returns the exit status, or nothing when
// the program is to run.
std::optional<int> answerBeforeStart(int argc, const char* const* argv);

// While it lives, a fatal error of Qt's ends the process with the line of a display that cannot be
// reached and status 1, in place of Qt's abort. It is made around the construction of QApplication,
// whose fatal error is a platform plugin that could not start: an X display named in DISPLAY that
// does not answer, say. Qt's other messages go where they went before.
class DisplayStartGuard {
public:
    DisplayStartGuard();
    ~DisplayStartGuard();
    DisplayStartGuard(const DisplayStartGuard&) = delete;
    DisplayStartGuard& operator=(const DisplayStartGuard&) = delete;
};

} // namespace app
