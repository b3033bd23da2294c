// Starts the real program offscreen, as a user would from a copy of its folder, with the local feed
// as its picture source, and ends it as the session would: it must come up without an error
// report, leave the five capture files beside it and end cleanly.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestSmoke : public QObject {
    Q_OBJECT
private slots:
    void comesUpWithTheFeedsPicturesAndQuitsCleanly();
};

void TestSmoke::comesUpWithTheFeedsPicturesAndQuitsCleanly() {
    const QDir built(qEnvironmentVariable("QUENDRAL_PROGRAM_FOLDER"));
    QVERIFY2(QFileInfo(built.filePath("quendral-zedi")).isExecutable(), qPrintable(built.path()));
    QTemporaryDir folder;
    for (const QString& name : built.entryList(QDir::Files)) {
        if (!name.startsWith(QLatin1String("capture")))
            QVERIFY(QFile::copy(built.filePath(name), folder.filePath(name)));
    }
    QFile::setPermissions(folder.filePath("quendral-zedi"),
                          QFileInfo(built.filePath("quendral-zedi")).permissions());

    QProcess feed;
    feed.start(qEnvironmentVariable("QUENDRAL_FEED"), {});
    QVERIFY(feed.waitForStarted());
    QVERIFY(feed.waitForReadyRead(10000));
    const QString proxy = QString::fromLatin1(feed.readLine()).trimmed();
    QVERIFY2(proxy.startsWith(QLatin1String("http://127.0.0.1:")), qPrintable(proxy));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"http_proxy", "https_proxy", "HTTPS_PROXY"})
        environment.insert(QString::fromLatin1(variable), proxy);
    environment.remove(QStringLiteral("no_proxy"));
    environment.remove(QStringLiteral("NO_PROXY"));
    program.setProcessEnvironment(environment);
    // Qt may warn about the session on stderr; the engine's report of a failure must not be there.
    QByteArray errors;
    connect(&program, &QProcess::readyReadStandardError, this,
            [&] { errors += program.readAllStandardError(); });
    program.start(folder.filePath("quendral-zedi"), {});
    QVERIFY(program.waitForStarted());

    const auto captures = [&] {
        QStringList found;
        for (int source = 1; source <= 5; ++source) {
            const QString path = folder.filePath(QStringLiteral("capture%1.gif").arg(source));
            if (!QImage(path).isNull())
                found << path;
        }
        return found;
    };
    QTRY_COMPARE_WITH_TIMEOUT(captures().size(), 5, 20000);
    QVERIFY2(program.state() == QProcess::Running, errors.constData());

    // Still running after its first cycle; the session's request to end it is answered from the
    // event loop, with a clean end.
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    feed.terminate();
    QVERIFY(feed.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    errors += program.readAllStandardError();
    QVERIFY2(!errors.contains("Run-time error"), errors.constData());
}

QTEST_GUILESS_MAIN(TestSmoke)
#include "tst_smoke.moc"
