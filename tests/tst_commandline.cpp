// The command line and the display, judged before Qt starts: what the arguments ask for, whether the
// window system can be reached, and the real program's answers on its streams and in its exit status.
#include "loopbackserver.h"

#include "app/commandline.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <map>
#include <string>
#include <vector>

using app::CommandLine;

// Lets QTest columns and QFETCH carry Request values through QVariant; without this declaration
// addColumn<CommandLine::Request> does not compile.
Q_DECLARE_METATYPE(CommandLine::Request)

namespace {

// The exact line the program writes to standard error when no display can be reached; the cases
// compare it as a whole line.
const QString kNoDisplay =
    QStringLiteral("quendral-zedi: cannot open a display; run it inside a graphical session");

// Builds a main-style argument vector with the program's name first, so argc counts it: {"-v"}
// gives argc 2 with argv[1] "-v".
CommandLine read(const QStringList& arguments) {
    // All the strings are made before any c_str() pointer is taken, because push_back may
    // reallocate and move short strings, which would leave earlier pointers dangling; words
    // outlives the call that reads them.
    std::vector<std::string> words{"quendral-zedi"};
    for (const QString& argument : arguments)
        words.push_back(argument.toStdString());
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    return app::readCommandLine(int(argv.size()), argv.data());
}

// The built program, run from the tests' pristine program folder: every case here ends before the
// program touches a file.
QString program() {
    return QDir(qEnvironmentVariable("QUENDRAL_PROGRAM_FOLDER")).filePath(QStringLiteral("quendral-zedi"));
}

// The tests' environment without any display; "NAME=value" entries are added.
QProcessEnvironment withoutDisplay(const QStringList& added) {
    // Starts from the tests' own environment, so variables such as PATH stay, then drops every
    // variable that names a display or platform, so a display in the tester's session cannot leak
    // into a case.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // The name is the text before the first '=', and the value is everything after it. "DISPLAY="
    // therefore sets DISPLAY to an empty value, which is not the same as leaving it unset. Entries
    // are added after the removal, so a case can put a display back.
    for (const QString& entry : added)
        environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    return environment;
}

// An X display number at which no server listens.
QString deadDisplay() {
    // Steps up from this number past each one whose X socket file exists. If X4093 is present, the
    // next one tried is 4094.
    int number = 4093;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
        ++number;
    // Written the way DISPLAY takes it, for example ":4093".
    return QStringLiteral(":%1").arg(number);
}

} // namespace

// Each _data slot fills rows that QTest feeds, one at a time, to the test slot of the same name.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsTheArguments_data();
    void readsTheArguments();
    void judgesTheDisplay_data();
    void judgesTheDisplay();
    void programAnswersBeforeStarting_data();
    void programAnswersBeforeStarting();
    void programTakesQtOptions();
};

// Runs once before every other slot. It stops the run with the program's path if that path is not
// executable, rather than letting each process case fail on its own.
void TestCommandLine::initTestCase() {
    QVERIFY2(QFileInfo(program()).isExecutable(), qPrintable(program()));
}

// Expected outcomes: the request, the mistake text, the -platform value (empty when none is
// given), and whether -display was given. Options are read in order and the first help or mistake
// decides. Qt options consume their value. "--" ends the options. Only some options accept "=".
void TestCommandLine::readsTheArguments_data() {
    using Request = CommandLine::Request;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Request>("request");
    QTest::addColumn<QString>("mistake");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("display");
    QTest::newRow("none") << QStringList{} << Request::Run << ""
                          << "" << false;
    QTest::newRow("--help") << QStringList{"--help"} << Request::Help << ""
                            << "" << false;
    QTest::newRow("-v") << QStringList{"-v"} << Request::Version << ""
                        << "" << false;
    // -reverse takes no value, so the -h after it is still read as help.
    QTest::newRow("help after a Qt option") << QStringList{"-reverse", "-h"} << Request::Help << ""
                                            << "" << false;
    QTest::newRow("help before a mistake") << QStringList{"--help", "--colour"} << Request::Help << ""
                                           << "" << false;
    QTest::newRow("a mistake before help")
        << QStringList{"--colour", "--help"} << Request::Mistake << "unknown option '--colour'"
        << "" << false;
    // -qwindowtitle consumes the next word, so "--help" becomes a title here and the request stays
    // Run.
    QTest::newRow("a Qt option's value that looks like help")
        << QStringList{"-qwindowtitle", "--help"} << Request::Run << ""
        << "" << false;
    QTest::newRow("unknown short option") << QStringList{"-x"} << Request::Mistake << "unknown option '-x'"
                                          << "" << false;
    QTest::newRow("an argument") << QStringList{"Quendral"} << Request::Mistake
                                 << "unexpected argument 'Quendral'"
                                 << "" << false;
    QTest::newRow("a lone dash") << QStringList{"-"} << Request::Mistake << "unexpected argument '-'"
                                 << "" << false;
    QTest::newRow("an argument after --")
        << QStringList{"--", "Quendral"} << Request::Mistake << "unexpected argument 'Quendral'"
        << "" << false;
    QTest::newRow("-- alone") << QStringList{"--"} << Request::Run << ""
                              << "" << false;
    QTest::newRow("-platform") << QStringList{"-platform", "offscreen"} << Request::Run << ""
                               << "offscreen" << false;
    QTest::newRow("--platform, as Qt takes it too") << QStringList{"--platform", "xcb"} << Request::Run << ""
                                                    << "xcb" << false;
    QTest::newRow("-platform with the plugin's options")
        << QStringList{"-platform", "offscreen:size=800x600"} << Request::Run << ""
        << "offscreen:size=800x600" << false;
    // -platform as the last word has nothing left to take as its value, so it is a mistake even
    // after a valid option.
    QTest::newRow("-platform without its value")
        << QStringList{"-reverse", "-platform"} << Request::Mistake << "option '-platform' needs a value"
        << "" << false;
    QTest::newRow("-platform= is not Qt's")
        << QStringList{"-platform=xcb"} << Request::Mistake << "unknown option '-platform=xcb'"
        << "" << false;
    // -display leaves platform empty and only sets the display flag, which the display judgement
    // reads.
    QTest::newRow("-display") << QStringList{"-display", ":1"} << Request::Run << ""
                              << "" << true;
    QTest::newRow("-style and -stylesheet, either way")
        << QStringList{"-style", "Fusion", "-style=Fusion", "--stylesheet=a.qss", "-stylesheet", "a.qss"}
        << Request::Run << ""
        << "" << false;
    QTest::newRow("every other option with a value")
        << QStringList{"-platformpluginpath", "p",   "-platformtheme",   "t",   "-plugin",      "x",
                       "-geometry",           "9x9", "-qwindowgeometry", "9x9", "-qwindowicon", "i",
                       "-qwindowtitle",       "t",   "-session",         "s"}
        << Request::Run << ""
        << "" << false;
    QTest::newRow("options without a value") << QStringList{"-reverse", "--widgetcount"} << Request::Run << ""
                                             << "" << false;
    QTest::newRow("a value where none is taken")
        << QStringList{"-reverse=yes"} << Request::Mistake << "unknown option '-reverse=yes'"
        << "" << false;
    // -qmljsdebugger is accepted only with its value joined by '='; the form without '=' is
    // reported as unknown.
    QTest::newRow("-qmljsdebugger=") << QStringList{"-qmljsdebugger=port:3768"} << Request::Run << ""
                                     << "" << false;
    QTest::newRow("-qmljsdebugger without =")
        << QStringList{"-qmljsdebugger", "port:3768"} << Request::Mistake << "unknown option '-qmljsdebugger'"
        << "" << false;
}

void TestCommandLine::readsTheArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Request, request);
    QFETCH(QString, mistake);
    QFETCH(QString, platform);
    QFETCH(bool, display);
    // Goes through read so the program's name fills argv[0], as it does in the real program.
    const CommandLine commandLine = read(arguments);
    QCOMPARE(commandLine.request, request);
    QCOMPARE(QString::fromStdString(commandLine.mistake), mistake);
    QCOMPARE(QString::fromStdString(commandLine.platform), platform);
    QCOMPARE(commandLine.display, display);
}

// The rows pin the rules. -platform wins over QT_QPA_PLATFORM, and an empty QT_QPA_PLATFORM leaves
// the choice to the system. Anything after ':' is ignored. xcb needs DISPLAY or -display, and
// wayland names need WAYLAND_DISPLAY or WAYLAND_SOCKET. offscreen, minimal and vnc need nothing,
// and a ';' list is reachable if any entry can start.
void TestCommandLine::judgesTheDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("nothing") << QStringList{} << QStringList{} << false;
    QTest::newRow("DISPLAY") << QStringList{} << QStringList{"DISPLAY=:0"} << true;
    QTest::newRow("WAYLAND_DISPLAY") << QStringList{} << QStringList{"WAYLAND_DISPLAY=wayland-0"} << true;
    // The variable is present but empty, and it still counts as no display.
    QTest::newRow("an empty DISPLAY is none") << QStringList{} << QStringList{"DISPLAY="} << false;
    QTest::newRow("an empty QT_QPA_PLATFORM is the system's choice")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=", "DISPLAY=:0"} << true;
    QTest::newRow("xcb without DISPLAY")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0"} << false;
    QTest::newRow("xcb with DISPLAY")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:0"} << true;
    QTest::newRow("xcb with -display")
        << QStringList{"-display", ":1"} << QStringList{"QT_QPA_PLATFORM=xcb"} << true;
    QTest::newRow("wayland without WAYLAND_DISPLAY")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=wayland", "DISPLAY=:0"} << false;
    QTest::newRow("wayland-egl with WAYLAND_DISPLAY")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=wayland-egl", "WAYLAND_DISPLAY=wayland-1"} << true;
    QTest::newRow("wayland with WAYLAND_SOCKET")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_SOCKET=3"} << true;
    QTest::newRow("offscreen") << QStringList{} << QStringList{"QT_QPA_PLATFORM=offscreen"} << true;
    QTest::newRow("offscreen with options")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=offscreen:configfile=screens.json"} << true;
    QTest::newRow("minimal") << QStringList{} << QStringList{"QT_QPA_PLATFORM=minimal"} << true;
    QTest::newRow("vnc") << QStringList{} << QStringList{"QT_QPA_PLATFORM=vnc:size=800x600"} << true;
    QTest::newRow("-platform before QT_QPA_PLATFORM")
        << QStringList{"-platform", "xcb"} << QStringList{"QT_QPA_PLATFORM=offscreen"} << false;
    QTest::newRow("-platform offscreen")
        << QStringList{"-platform", "offscreen"} << QStringList{"QT_QPA_PLATFORM=xcb"} << true;
    QTest::newRow("a list, none can start")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=wayland;xcb"} << false;
    QTest::newRow("a list, the second can start")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=:0"} << true;
    QTest::newRow("a list ending in offscreen")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=xcb;offscreen"} << true;
}

// Judges from a private map instead of the process environment, so the tester's own display
// variables cannot change the result.
void TestCommandLine::judgesTheDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(bool, reachable);
    std::map<std::string, std::string> variables;
    for (const QString& entry : environment)
        variables[entry.section(QLatin1Char('='), 0, 0).toStdString()] =
            entry.section(QLatin1Char('='), 1).toStdString();
    // Returns nullptr for a name that is absent, as getenv does. The pointer is into the map's
    // string, so it stays valid while variables lives, which covers the whole comparison.
    const auto lookUp = [&variables](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
    QCOMPARE(app::displayReachable(read(arguments), lookUp), reachable);
}

// Runs the built program with each environment. Mistakes exit with status 2, with the message
// followed by the usage line. An unreachable display gives status 1. firstErrorLines must match
// the start of standard error, and an empty list means only the program's last line is checked.
void TestCommandLine::programAnswersBeforeStarting_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("firstErrorLines");
    const QStringList usage{"Usage: quendral-zedi [Qt options]"};
    QTest::newRow("unknown option") << QStringList{"--colour"} << QStringList{"QT_QPA_PLATFORM=offscreen"}
                                    << 2 << QStringList{"quendral-zedi: unknown option '--colour'"} + usage;
    // No display variable is set, yet the status is 2, so the arguments are judged before the
    // display.
    QTest::newRow("an argument, without a display either")
        << QStringList{"Quendral"} << QStringList{} << 2
        << QStringList{"quendral-zedi: unexpected argument 'Quendral'"} + usage;
    // The trailing "" is what split leaves after the final newline, so these rows require the
    // no-display line to be the whole of standard error.
    QTest::newRow("xcb without a display")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=xcb"} << 1 << QStringList{kNoDisplay, ""};
    QTest::newRow("the system's choice without a display")
        << QStringList{} << QStringList{} << 1 << QStringList{kNoDisplay, ""};
    QTest::newRow("-platform xcb without a display")
        << QStringList{"-platform", "xcb"} << QStringList{"QT_QPA_PLATFORM=offscreen"} << 1
        << QStringList{kNoDisplay, ""};
    // Qt's own lines about the display come first; the program's comes last.
    QTest::newRow("an X display that does not answer")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + deadDisplay()} << 1
        << QStringList{};
}

// The process must exit on its own within 10 seconds. NormalExit means it was not ended by a
// signal or a crash. Standard output must stay empty, because every answer here goes to standard
// error.
void TestCommandLine::programAnswersBeforeStarting() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(int, status);
    QFETCH(QStringList, firstErrorLines);
    QProcess process;
    process.setProcessEnvironment(withoutDisplay(environment));
    process.start(program(), arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    const QStringList errors =
        QString::fromLocal8Bit(process.readAllStandardError()).split(QLatin1Char('\n'));
    // When Qt's xcb plugin reports the dead display first, its wording is not fixed. Only the last
    // two elements are checked: the program's line and the empty tail after its newline.
    if (firstErrorLines.isEmpty())
        QCOMPARE(errors.mid(errors.size() - 2), QStringList({kNoDisplay, ""}));
    else
        QCOMPARE(errors.mid(0, firstErrorLines.size()), firstErrorLines);
}

void TestCommandLine::programTakesQtOptions() {
    // Without a display, as the option names a plugin that needs none; the program runs until the
    // session ends it.
    const QDir built(qEnvironmentVariable("QUENDRAL_PROGRAM_FOLDER"));
    // This case runs the program fully, so it runs a copy in a temporary folder and leaves the
    // pristine program folder untouched.
    QTemporaryDir folder;
    for (const QString& name : built.entryList(QDir::Files))
        QVERIFY(QFile::copy(built.filePath(name), folder.filePath(name)));
    // Gives the copy the built program's permissions, so it can be started.
    QFile::setPermissions(folder.filePath("quendral-zedi"), QFileInfo(program()).permissions());
    LoopbackServer server; // every picture address answers 404
    QProcess process;
    // QT_QPA_PLATFORM=xcb with no DISPLAY would fail the display check, so the program running
    // here shows that -platform offscreen overrides it. http_proxy sends the program's web
    // requests to the loopback server.
    process.setProcessEnvironment(withoutDisplay({"QT_QPA_PLATFORM=xcb", "http_proxy=" + server.proxy()}));
    // The program's standard error goes straight to the test's own, so its messages show up in the
    // test log.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(folder.filePath("quendral-zedi"),
                  {"-platform", "offscreen", "-style", "Fusion", "-reverse", "-qwindowtitle", "Quendral"});
    QVERIFY(process.waitForStarted());
    // Waits up to 10 seconds for at least five requests to reach the server, which shows the
    // program got past start-up, then requires it to still be running.
    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 5, 10000);
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

// QTEST_GUILESS_MAIN gives the test runner a QCoreApplication, so the runner itself never needs a
// display. The moc include is needed because Q_OBJECT is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
