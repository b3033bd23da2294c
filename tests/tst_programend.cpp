// Ends the real program while its five transfers wait for servers that do not answer: the session's
// request to end (SIGTERM, SIGINT) must not wait for them, and nothing may be written.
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
};

void TestProgramEnd::sessionEndDuringTransfers_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestProgramEnd::sessionEndDuringTransfers() {
    QFETCH(int, signal);
    const QDir built(qEnvironmentVariable("QUENDRAL_PROGRAM_FOLDER"));
    QTemporaryDir folder;
    for (const QString& name : built.entryList(QDir::Files))
        QVERIFY(QFile::copy(built.filePath(name), folder.filePath(name)));
    QFile::setPermissions(folder.filePath("quendral-zedi"),
                          QFileInfo(built.filePath("quendral-zedi")).permissions());

    LoopbackServer server;
    for (const camera::CameraSource& source : camera::kSources)
        server.serve(QString::fromLatin1(source.address),
                     LoopbackServer::Answer{
                         200, "image/jpeg", "never sent", {}, LoopbackServer::Fault::HoldUntilReleased});

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("http_proxy"), server.proxy());
    program.setProcessEnvironment(environment);
    program.start(folder.filePath("quendral-zedi"), {});
    QVERIFY(program.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 5, 10000);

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

QTEST_GUILESS_MAIN(TestProgramEnd)
#include "tst_programend.moc"
