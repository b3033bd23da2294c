// Ends the real program while its five transfers wait for servers that do not answer: the session's
// request to end (SIGTERM, SIGINT, or SIGHUP as the terminal or session goes) must not wait for them,
// and nothing may be written. A program started with hang-ups ignored, as by nohup, outlives them.
#include "loopbackserver.h"

#include "camera/camerasources.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestProgramEnd : public QObject {
    Q_OBJECT
private slots:
    void sessionEndDuringTransfers_data();
    void sessionEndDuringTransfers();
    void hangUpIgnoredFromTheStartStaysIgnored();

private:
    // Starts a copy of the program folder's program, whose transfers wait until the test ends.
    void startWithTransfersWaiting(QProcess& program, const QTemporaryDir& folder, LoopbackServer& server);
};

void TestProgramEnd::startWithTransfersWaiting(QProcess& program, const QTemporaryDir& folder,
                                               LoopbackServer& server) {
    const QDir built(qEnvironmentVariable("QUENDRAL_PROGRAM_FOLDER"));
    for (const QString& name : built.entryList(QDir::Files))
        QVERIFY(QFile::copy(built.filePath(name), folder.filePath(name)));
    QFile::setPermissions(folder.filePath("quendral-zedi"),
                          QFileInfo(built.filePath("quendral-zedi")).permissions());

    for (const camera::CameraSource& source : camera::kSources)
        server.serve(QString::fromLatin1(source.address),
                     LoopbackServer::Answer{
                         200, "image/jpeg", "never sent", {}, LoopbackServer::Fault::HoldUntilReleased});

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("http_proxy"), server.proxy());
    program.setProcessEnvironment(environment);
    program.start(folder.filePath("quendral-zedi"), {});
    QVERIFY(program.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 5, 10000);
}

void TestProgramEnd::sessionEndDuringTransfers_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestProgramEnd::sessionEndDuringTransfers() {
    QFETCH(int, signal);
    QTemporaryDir folder;
    LoopbackServer server;
    QProcess program;
    startWithTransfersWaiting(program, folder, server);
    if (QTest::currentTestFailed())
        return;

    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(5000));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QStringList captures = QDir(folder.path()).entryList({QStringLiteral("capture*")});
    QVERIFY2(captures.isEmpty(), qPrintable(captures.join(", ")));
    QVERIFY(!program.readAllStandardError().contains("Run-time error"));
    server.release();
}

void TestProgramEnd::hangUpIgnoredFromTheStartStaysIgnored() {
    // The program inherits the disposition, as from nohup; the test's own comes back at once.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction own {};
    QCOMPARE(::sigaction(SIGHUP, &ignore, &own), 0);
    QTemporaryDir folder;
    LoopbackServer server;
    QProcess program;
    startWithTransfersWaiting(program, folder, server);
    ::sigaction(SIGHUP, &own, nullptr);
    if (QTest::currentTestFailed())
        return;

    ::kill(pid_t(program.processId()), SIGHUP);
    QVERIFY(!program.waitForFinished(1000));
    QCOMPARE(program.state(), QProcess::Running);
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    server.release();
}

QTEST_GUILESS_MAIN(TestProgramEnd)
#include "tst_programend.moc"
