// The runtime's program start and file listing, on real files and processes.
#include "platform/error/runtimeerror.h"
#include "platform/system/programstart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/wait.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

using namespace platform;

namespace {

// Creates or truncates the file and writes content. When executable is set, it adds the owner's
// execute bit to whatever permissions the new file got. A failed QVERIFY here returns only from
// this helper, so the calling test runs on and fails at its own later checks.
void writeFile(const QString& path, const QByteArray& content, bool executable) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    if (executable)
        QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
}

// Waits until no program started by the test is left to run, and says whether that is so. The test
// process adopts the programs that its children leave behind, so every program ever started is its
// child until this has collected it.
bool waitForEveryStartedProgram() {
    for (;;) {
        int status = 0;
        // waitpid with -1 collects any child. The loop keeps going while children are collected or
        // a signal interrupts the wait. It stops at the first other failure, and only ECHILD,
        // meaning no child is left, counts as success.
        if (::waitpid(-1, &status, 0) > 0 || errno == EINTR)
            continue;
        return errno == ECHILD;
    }
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A missing or unreadable file gives an empty array, so the QTRY_COMPARE below keeps polling
    // until the script has written "started".
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestProgramStart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void shellStartsWithoutShellOrWaiting();
    void shellFailures_data();
    void shellFailures();
    void listFile_data();
    void listFile();
};

void TestProgramStart::initTestCase() {
#ifdef Q_OS_LINUX
    // On Linux, prctl returns 0 when the test becomes a subreaper. Elsewhere nothing is set, so a
    // program orphaned by a child is not collected by waitForEveryStartedProgram.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
#endif
}

void TestProgramStart::shellStartsWithoutShellOrWaiting() {
    // A folder and a name with blanks: the whole text is the program, not a command line.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("tool folder")));
    const QString folder = dir.filePath(QStringLiteral("tool folder"));
    const QString program = folder + QStringLiteral("/sys info");
    // Reports its arguments, then runs until the test releases it (or ten seconds pass).
    writeFile(program,
              "#!/bin/sh\n"
              "cd \"$(dirname \"$0\")\"\n"
              "echo \"$#\" > started\n"
              "i=0; while [ ! -e release ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
              "echo done > finished\n",
              true);

    const qint64 task = SystemProgramStart().start(program, ShowNormalFocus);
    QVERIFY(task > 0);
    // The script writes $#, the number of its arguments. "0\n" shows that no piece of the path
    // with blanks reached it as an argument.
    QTRY_COMPARE(readFile(folder + QStringLiteral("/started")), QByteArray("0\n"));
    // The script is still held in its loop, so "finished" must be absent: start has returned
    // without waiting for the program to end.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/finished")));
    writeFile(folder + QStringLiteral("/release"), {}, false);
    QTRY_VERIFY(QFile::exists(folder + QStringLiteral("/finished")));
}

void TestProgramStart::shellFailures_data() {
    QTest::addColumn<QString>("path"); // "<dir>" stands for a folder holding the executable "tool"
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("error");
    QTest::newRow("missing file") << "<dir>/missing" << ShowNormalFocus << err::ProgramStart;
    QTest::newRow("file not executable") << "<dir>/plain" << ShowNormalFocus << err::ProgramStart;
    QTest::newRow("a folder") << "<dir>" << ShowNormalFocus << err::ProgramStart;
    // A null path is an invalid argument, not a start failure like a missing file.
    QTest::newRow("empty text") << QString() << ShowNormalFocus << err::InvalidArgument;
    // The text before the code 0 names a runnable script. A start that cut the text there would
    // run tool and leave tool.ran, which shellFailures checks is absent.
    QTest::newRow("code 0 after a real program")
        << QStringLiteral("<dir>/tool") + QChar(0) + QStringLiteral("x") << ShowNormalFocus
        << err::BadFileName;
    // The path is runnable here, so only the style value 5 can cause the error.
    QTest::newRow("unknown window style") << "<dir>/tool" << 5 << err::InvalidArgument;
}

void TestProgramStart::shellFailures() {
    QFETCH(QString, path);
    QFETCH(int, style);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both scripts touch "$0.ran", so any run of either leaves a marker beside it. Only tool has
    // the execute bit.
    writeFile(dir.filePath(QStringLiteral("tool")), "#!/bin/sh\ntouch \"$0.ran\"\n", true);
    writeFile(dir.filePath(QStringLiteral("plain")), "#!/bin/sh\ntouch \"$0.ran\"\n", false);
    path.replace(QStringLiteral("<dir>"), dir.path());

    // Stays 0 when start throws nothing, so a row whose expected error is nonzero then fails the
    // compare.
    int raised = 0;
    try {
        SystemProgramStart().start(path, style);
    } catch (const RuntimeError& e) {
        raised = e.number();
        QVERIFY(!e.text().isEmpty());
    }
    QCOMPARE(raised, error);
    // Collecting every child first means any program started despite the error has ended, and its
    // marker exists, before the marker checks run.
    QVERIFY(waitForEveryStartedProgram());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("tool.ran"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("plain.ran"))));
}

void TestProgramStart::listFile_data() {
    // "<dir>" holds MSINFO32.EXE, the hidden .secret.EXE and the folder Sub.EXE.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("found");
    QTest::addColumn<int>("error");
    QTest::newRow("ordinary file") << "<dir>/MSINFO32.EXE"
                                   << "MSINFO32.EXE" << 0;
    QTest::newRow("doubled separator") << "<dir>//MSINFO32.EXE"
                                       << "MSINFO32.EXE" << 0;
    // Only the case differs from the file on disk, and this row expects nothing found.
    QTest::newRow("names differ in case") << "<dir>/msinfo32.exe" << QString() << 0;
    QTest::newRow("missing file") << "<dir>/MISSING.EXE" << QString() << 0;
    QTest::newRow("missing folder") << "<dir>/none/MSINFO32.EXE" << QString() << 0;
    QTest::newRow("a folder is no ordinary file") << "<dir>/Sub.EXE" << QString() << 0;
    QTest::newRow("hidden file") << "<dir>/.secret.EXE" << QString() << 0;
    // A trailing code 0 raises BadFileName even though the text before it names an existing file.
    QTest::newRow("code 0") << QStringLiteral("<dir>/MSINFO32.EXE") + QChar(0) << QString()
                            << err::BadFileName;
}

void TestProgramStart::listFile() {
    QFETCH(QString, path);
    QFETCH(QString, found);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* name : {"MSINFO32.EXE", ".secret.EXE"})
        writeFile(dir.filePath(QString::fromLatin1(name)), "x", false);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Sub.EXE")));
    path.replace(QStringLiteral("<dir>"), dir.path());
    int raised = 0;
    QString result;
    try {
        // When listFile throws, result keeps its default, which compares equal to the row's
        // QString().
        result = SystemProgramStart().listFile(path);
    } catch (const RuntimeError& e) {
        raised = e.number();
    }
    QCOMPARE(raised, error);
    QCOMPARE(result, found);
}

QTEST_GUILESS_MAIN(TestProgramStart)
#include "tst_programstart.moc"
