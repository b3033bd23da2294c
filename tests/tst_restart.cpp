// The program started again after a date was saved: a fresh main window over the same program folder
// counts down to the saved date; and the real program, given a saved date it cannot read, ends at
// start-up, before any picture is fetched, with a report that names the file and the value.
#include "databasefile.h"
#include "fakeservices.h"
#include "loopbackserver.h"
#include "programfoldercopy.h"

#include "app/frmmain.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

namespace {

// Stands in for the picture feed as an HTTP proxy that hangs up on every connection at once, so that
// a download fails without delay: it records the port each connection comes from, in the order the
// connections were made.
class ConnectionRecorder : public QTcpServer {
public:
    ConnectionRecorder() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                peers << socket->peerPort();
                socket->abort();
                socket->deleteLater();
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QList<quint16> peers;
};

QWidget* nextVacationDialog() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("frmNextVacation") && window->isVisible())
            return window;
    }
    return nullptr;
}

QStringList countdownCaptions(app::frmMain& form) {
    QStringList captions;
    for (const char* name : {"lblNextVacation", "lblDays", "lblHours", "lblMinutes"})
        captions << form.control<QLabel>(QString::fromLatin1(name))->text();
    return captions;
}

} // namespace

class TestRestart : public QObject {
    Q_OBJECT
private slots:
    void nextStartShowsTheSavedDate();
    void unreadableSavedDateEndsTheStartBeforeAnyDownload();
};

void TestRestart::nextStartShowsTheSavedDate() {
    LoopbackServer server; // every picture address answers 404
    ProgramFolderCopy folder;
    {
        FakeServices services;
        services.clock.set(QDateTime(QDate(2031, 5, 2), QTime(8, 0)));
        app::frmMain form(services.in(folder.path()));
        services.recorder.engine.guard([&] { form.Show(); });
        form.control<QAction>("mnuNextVacation")->trigger();
        QWidget* dialog = nextVacationDialog();
        QVERIFY(dialog);
        dialog->findChild<QDateEdit*>(QStringLiteral("DTPicker1"))->setDate(QDate(2031, 5, 17));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdSave")), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdClose")), Qt::LeftButton);
        QCOMPARE(services.recorder.boxes.size(), 1);
        QCOMPARE(services.recorder.boxes.first().prompt, QStringLiteral("Date Has Been Changed!"));
    }
    QCOMPARE(storedVacationDate(folder.file(QStringLiteral("Database.mdb"))),
             QStringLiteral("2031-05-17 00:00:00"));

    // Started afresh, with nothing but the program folder in common with the first run.
    FakeServices services;
    services.clock.set(QDateTime(QDate(2031, 5, 10), QTime(9, 0)));
    app::frmMain form(services.in(folder.path()));
    services.recorder.engine.guard([&] { form.Show(); });
    QVERIFY(services.recorder.boxes.isEmpty());
    QVERIFY(!services.recorder.programEnded());
    // The design's captions until the timer's first tick.
    QCOMPARE(countdownCaptions(form), QStringList({"August 12, 2003", "100", "100", "100"}));
    QTRY_COMPARE(countdownCaptions(form), QStringList({"May 17, 2031", "6", "15", "0"}));
}

void TestRestart::unreadableSavedDateEndsTheStartBeforeAnyDownload() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir built(ProgramFolderCopy::builtProgramFolder());
    for (const QString& name : built.entryList(QDir::Files))
        QVERIFY(QFile::copy(built.filePath(name), dir.filePath(name)));
    const QString database = dir.filePath(QStringLiteral("Database.mdb"));
    execOnDatabase(database, "UPDATE VacationDate SET Date = 'next summer'");
    ConnectionRecorder proxy;
    QVERIFY(proxy.isListening());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(proxy.serverPort());
    env.insert(QStringLiteral("http_proxy"), address);
    env.insert(QStringLiteral("HTTP_PROXY"), address);
    env.insert(QStringLiteral("no_proxy"), QString());
    env.insert(QStringLiteral("NO_PROXY"), QString());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QDir::tempPath());
    program.start(dir.filePath(QStringLiteral("quendral-zedi")), {});
    QVERIFY(program.waitForStarted());

    const QByteArray report =
        QStringLiteral("Quendral: Run-time error '13': Type mismatch: \"next summer\" is not a "
                       "date between 1601 and 9999 (field Date of the vacation row in '%1')\n")
            .arg(database)
            .toUtf8();
    QByteArray errors;
    QTRY_VERIFY2_WITH_TIMEOUT((errors += program.readAllStandardError()).contains(report), errors.constData(),
                              15000);

    // The report waits for its OK. A request to end the program then ends it as a failure; had the
    // start gone on past the report, the request would have ended it normally.
    program.terminate();
    QVERIFY(program.waitForFinished(15000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);

    // A connection made after the program's end is accepted after any the program made.
    QTcpSocket marker;
    marker.connectToHost(QHostAddress::LocalHost, proxy.serverPort());
    QVERIFY(marker.waitForConnected());
    const quint16 markerPort = marker.localPort();
    QTRY_VERIFY(proxy.peers.contains(markerPort));
    QCOMPARE(proxy.peers, QList<quint16>{markerPort});
}

int main(int argc, char** argv) {
    // English month names whatever the machine's own settings.
    qputenv("LC_ALL", "C.UTF-8");
    QApplication app(argc, argv);
    TestRestart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_restart.moc"
