/*
 * Decides before any window exists whether the program should run. answerBeforeStart parses the
 * arguments with readCommandLine and prints the help, the version or the mistake. It then asks
 * displayReachable, with getenv as the environment, whether the platform plugin Qt would pick can
 * reach a display. It returns nothing only when the program should go on. DisplayStartGuard covers
 * the remaining case, a plugin that still fails inside Qt. It swaps in a message handler that
 * turns Qt's fatal message into the same one-line report and status 1. messagesBeforeGuard is the
 * state the guard and the handler share.
 */
#include "commandline.h"

#include "platform/forms/app.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace app {

namespace {

const char kProgram[] = "quendral-zedi";

void tellDisplayUnreachable() {
    std::fprintf(stderr, "%s: cannot open a display; run it inside a graphical session\n", kProgram);
}

// Set by the guard's constructor and restored by its destructor. endAtFatalMessage passes every
// non-fatal message on to it.
QtMessageHandler messagesBeforeGuard = nullptr;

// Only QtFatalMsg is taken over; every other type goes on unchanged.
void endAtFatalMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        messagesBeforeGuard(type, context, message);
        return;
    }
    // Qt's own text advises reinstalling; the display is what is missing. Nothing is open yet that
    // needs an orderly end.
    tellDisplayUnreachable();
    // _Exit ends the process at once without running atexit handlers or destructors, so Qt's abort
    // never follows. Status 1 is the same one answerBeforeStart gives for a display it judges
    // unreachable.
    std::_Exit(1);
}

const char kHelp[] = "Usage: quendral-zedi [Qt options]\n"
                     "Shows the city of Quendral: four live camera pictures, the current weather and\n"
                     "the time to your next vacation.\n"
                     "\n"
                     "  -h, --help     print this help and exit\n"
                     "  -v, --version  print the version and exit\n"
                     "\n"
                     "Qt options: -platform, -platformpluginpath, -platformtheme, -plugin, -display,\n"
                     "-geometry, -qwindowgeometry, -qwindowicon, -qwindowtitle, -session, -style and\n"
                     "-stylesheet, each followed by its value; -reverse, -widgetcount and\n"
                     "-qmljsdebugger=value.\n"
                     "\n"
                     "Pictures are fetched over HTTP, through the proxy in http_proxy if it is set.\n"
                     "An installed program keeps the vacation date in $XDG_DATA_HOME/quendral-zedi and\n"
                     "the pictures in $XDG_CACHE_HOME/quendral-zedi; see quendral-zedi(1).\n";

// How a Qt option takes its value: none, as the next argument, after a '=' in the same argument, or
// either way.
enum class Value { None, Next, Joined, NextOrJoined };

struct QtOption {
    std::string_view name;
    Value value;
};

// The options QApplication and its platform plugins read, as Qt documents them; Qt also takes each
// with two dashes.
constexpr QtOption kQtOptions[] = {
    {"platform", Value::Next},        {"platformpluginpath", Value::Next},
    {"platformtheme", Value::Next},   {"plugin", Value::Next},
    {"display", Value::Next},         {"geometry", Value::Next},
    {"qwindowgeometry", Value::Next}, {"qwindowicon", Value::Next},
    {"qwindowtitle", Value::Next},    {"session", Value::Next},
    {"style", Value::NextOrJoined},   {"stylesheet", Value::NextOrJoined},
    {"reverse", Value::None},         {"widgetcount", Value::None},
    {"qmljsdebugger", Value::Joined},
};

// Names are compared without their dashes: "style" matches, "-style" does not. Gives null for a
// name that is not in the table.
const QtOption* findQtOption(std::string_view name) {
    for (const QtOption& option : kQtOptions)
        if (option.name == name)
            return &option;
    return nullptr;
}

// Only request and mistake are set; platform and display keep their defaults.
CommandLine mistake(std::string what) {
    CommandLine commandLine;
    commandLine.request = CommandLine::Request::Mistake;
    commandLine.mistake = std::move(what);
    return commandLine;
}

// Whether the platform plugin named can start: the X11 plugin needs an X display, the Wayland ones
// ("wayland", "wayland-egl", ...) a compositor; the others need no display or are left to Qt.
bool pluginCanStart(std::string_view name, bool x11, bool wayland) {
    // "xcb" can start only when an X display is known, from -display or DISPLAY.
    if (name == "xcb")
        return x11;
    // substr clamps its length, so short names are safe here. "wayland" and "wayland-egl" both
    // match, "way" does not.
    if (name.substr(0, 7) == "wayland")
        return wayland;
    return true;
}

// A variable that is set but empty counts as not set, the same as one that is missing.
bool isSet(const Environment& environment, const char* name) {
    const char* value = environment(name);
    return value && *value;
}

} // namespace

// Starts at 1 so the program's own name is skipped. Help and version return at once, so anything
// after them is never checked.
CommandLine readCommandLine(int argc, const char* const* argv) {
    CommandLine commandLine;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // "--" ends the options. Any argument after it is reported as a mistake by name.
        if (argument == "--") {
            // The program takes no arguments, after "--" or before.
            if (i + 1 < argc)
                return mistake("unexpected argument '" + std::string(argv[i + 1]) + "'");
            break;
        }
        if (argument == "-h" || argument == "--help") {
            commandLine.request = CommandLine::Request::Help;
            return commandLine;
        }
        if (argument == "-v" || argument == "--version") {
            commandLine.request = CommandLine::Request::Version;
            return commandLine;
        }
        // Catches a lone "-" and any word that does not start with a dash; both are arguments,
        // which the program does not take.
        if (argument.size() < 2 || argument[0] != '-')
            return mistake("unexpected argument '" + std::string(argument) + "'");
        // One or two dashes are removed, then the text is split at the first '='. For example,
        // "--style=fusion" gives the name "style" and the joined value "fusion".
        std::string_view name = argument.substr(argument.substr(0, 2) == "--" ? 2 : 1);
        std::optional<std::string_view> joined;
        if (const auto equals = name.find('='); equals != std::string_view::npos) {
            joined = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const QtOption* option = findQtOption(name);
        // A joined value is allowed only for Joined or NextOrJoined options, and a Joined option
        // must have one. So "-reverse=1" and a bare "-qmljsdebugger" are both reported as unknown
        // options.
        const bool joinedFits =
            option && (joined ? option->value == Value::Joined || option->value == Value::NextOrJoined
                              : option->value != Value::Joined);
        if (!joinedFits)
            return mistake("unknown option '" + std::string(argument) + "'");
        std::string_view value;
        if (joined) {
            value = *joined;
        } else if (option->value != Value::None) {
            // The next argument is taken as the value whatever it looks like, even one that starts
            // with a dash. "-platform" given last is a mistake.
            if (i + 1 >= argc)
                return mistake("option '" + std::string(argument) + "' needs a value");
            value = argv[++i];
        }
        // Only the values of platform and display are kept; the others are read past and dropped.
        // Any -display, even with an empty value, counts as naming an X display.
        if (option->name == "platform")
            commandLine.platform = value;
        else if (option->name == "display")
            commandLine.display = true;
    }
    return commandLine;
}

bool displayReachable(const CommandLine& commandLine, const Environment& environment) {
    // A -display on the command line stands in for DISPLAY.
    const bool x11 = commandLine.display || isSet(environment, "DISPLAY");
    const bool wayland = isSet(environment, "WAYLAND_DISPLAY") || isSet(environment, "WAYLAND_SOCKET");
    std::string_view platforms = commandLine.platform;
    // A -platform value wins over QT_QPA_PLATFORM. An empty -platform value falls back to the
    // variable.
    if (platforms.empty() && isSet(environment, "QT_QPA_PLATFORM"))
        platforms = environment("QT_QPA_PLATFORM");
    // Qt tries the plugins of a list separated by ';' in turn; each name may be followed by ':' and the
    // plugin's options.
    bool named = false;
    while (!platforms.empty()) {
        // For "wayland:opt;xcb", the first entry is "wayland:opt". The prefix removed is that
        // entry plus its ';'. The min keeps the last entry, which has no ';', from removing more
        // than is left.
        const std::string_view entry = platforms.substr(0, platforms.find(';'));
        platforms.remove_prefix(std::min(platforms.size(), entry.size() + 1));
        const std::string_view name = entry.substr(0, entry.find(':'));
        // Empty entries, as in ";;", are skipped and do not count as a named plugin.
        if (name.empty())
            continue;
        named = true;
        if (pluginCanStart(name, x11, wayland))
            return true;
    }
    // Plugins were named and none of them can start, so the system's own choice is never tried.
    if (named)
        return false;
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // The system's own choice is the X11 or the Wayland plugin, whichever the session offers.
    return x11 || wayland;
#else
    // On other systems the display is always assumed reachable, and any failure is left to Qt.
    return true;
#endif
}

// The statuses are 0 for help and version, 2 for a mistake and 1 for an unreachable display. The
// help follows a mistake on standard error.
std::optional<int> answerBeforeStart(int argc, const char* const* argv) {
    const CommandLine commandLine = readCommandLine(argc, argv);
    switch (commandLine.request) {
    case CommandLine::Request::Help:
        std::fputs(kHelp, stdout);
        return 0;
    case CommandLine::Request::Version:
        std::printf("Quendral Zedi %d.%d\n", platform::App::Major(), platform::App::Minor());
        return 0;
    case CommandLine::Request::Mistake:
        std::fprintf(stderr, "%s: %s\n", kProgram, commandLine.mistake.c_str());
        std::fputs(kHelp, stderr);
        return 2;
    case CommandLine::Request::Run:
        break;
    }
    // getenv already gives null for an unset variable, which is what Environment expects.
    if (!displayReachable(commandLine, [](const char* name) { return std::getenv(name); })) {
        tellDisplayUnreachable();
        return 1;
    }
    return std::nullopt;
}

// qInstallMessageHandler returns the handler it replaces, and that one is kept for forwarding and
// for restoring.
DisplayStartGuard::DisplayStartGuard() {
    messagesBeforeGuard = qInstallMessageHandler(endAtFatalMessage);
}

DisplayStartGuard::~DisplayStartGuard() {
    qInstallMessageHandler(messagesBeforeGuard);
}

} // namespace app
