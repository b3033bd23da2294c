// Starts the real program offscreen, as a user would from its folder, and ends it as the session
// would; it must come up without an error report and end cleanly.
#include <QFileInfo>
#include <QProcess>
#include <QTest>

class TestSmoke : public QObject {
    Q_OBJECT
private slots:
    void comesUpAndQuitsCleanly();
};

void TestSmoke::comesUpAndQuitsCleanly() {
    const QString program = qEnvironmentVariable("QUENDRAL_BIN_DIR") + QStringLiteral("/quendral-zedi");
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    QProcess process;
    process.start(program, {});
    QVERIFY(process.waitForStarted());
    QVERIFY2(!process.waitForFinished(2000), process.readAllStandardError().constData());
    process.terminate();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

QTEST_MAIN(TestSmoke)
#include "tst_smoke.moc"
