// The real program in a folder of its own, started again after a date was saved: it comes up with
// the saved date, and a date it cannot read ends it at start-up, before any picture is fetched,
// with a report that names the file and the value.
#include "databasefile.h"

#include "platform/data/datacontrol.h"
#include "vacation/vacationstore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>


using namespace platform;

namespace {

// Stands in for the picture feed as an HTTP proxy: answers every request with a small JPEG and
// counts the requests.
class PictureProxy : public QTcpServer {
public:
    PictureProxy() {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer buffer(&m_picture);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    ++requests;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: "
                                  "close\r\nContent-Length: " +
                                  QByteArray::number(m_picture.size()) + "\r\n\r\n" + m_picture);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }
    int requests = 0;

private:
    QByteArray m_picture;
};

} // namespace

class TestRestart : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nextStartReadsTheSavedDate();
    void unreadableSavedDateEndsTheStartBeforeAnyDownload();

private:
    void startProgram();
    QString database() const { return m_dir->filePath(QStringLiteral("Database.mdb")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PictureProxy> m_proxy;
    std::unique_ptr<QProcess> m_process;
};

void TestRestart::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    const QDir built(qEnvironmentVariable("QUENDRAL_PROGRAM_FOLDER"));
    for (const QString& name : built.entryList(QDir::Files))
        QVERIFY(QFile::copy(built.filePath(name), m_dir->filePath(name)));
    m_proxy = std::make_unique<PictureProxy>();
    QVERIFY(m_proxy->isListening());

    // Save a date into the copy, as the dialog does.
    Adodc adoDate;
    adoDate.setRecordSource(vacation::vacationRecordSource());
    vacation::OpenVacationStore(adoDate, m_dir->path());
    vacation::SaveVacationDate(adoDate, toDateValue(QDate(2031, 5, 17)));
    QCOMPARE(storedVacationDate(database()), QStringLiteral("2031-05-17 00:00:00"));
}

void TestRestart::cleanup() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished();
    }
    m_process.reset();
    m_proxy.reset();
    m_dir.reset();
}

void TestRestart::startProgram() {
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(m_proxy->serverPort());
    env.insert(QStringLiteral("http_proxy"), proxy);
    env.insert(QStringLiteral("HTTP_PROXY"), proxy);
    env.insert(QStringLiteral("no_proxy"), QString());
    env.insert(QStringLiteral("NO_PROXY"), QString());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process->setProcessEnvironment(env);
    m_process->setWorkingDirectory(QDir::tempPath());
    m_process->start(m_dir->filePath(QStringLiteral("quendral-zedi")), {});
    QVERIFY(m_process->waitForStarted());
}

void TestRestart::nextStartReadsTheSavedDate() {
    startProgram();
    QTest::qWait(2500);
    QCOMPARE(m_process->state(), QProcess::Running);
    m_process->terminate();
    QTRY_COMPARE_WITH_TIMEOUT(m_process->state(), QProcess::NotRunning, 15000);
    QCOMPARE(m_process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_process->exitCode(), 0);
    // The offscreen platform says what it cannot do; a failure would be an engine report.
    const QByteArray errors = m_process->readAllStandardError();
    QVERIFY2(!errors.contains("Run-time error"), errors.constData());
    QCOMPARE(storedVacationDate(database()), QStringLiteral("2031-05-17 00:00:00"));
}

void TestRestart::unreadableSavedDateEndsTheStartBeforeAnyDownload() {
    execOnDatabase(database(), "UPDATE VacationDate SET Date = 'next summer'");

    startProgram();
    QByteArray report;
    QTRY_VERIFY_WITH_TIMEOUT((report += m_process->readAllStandardError()).contains("next summer"), 15000);
    QVERIFY2(report.contains(database().toUtf8()), report.constData());
    QVERIFY2(report.contains("Run-time error '13'"), report.constData());
    // The report waits for its OK; a request to end the program then ends it as a failure.
    QTest::qWait(300);
    QCOMPARE(m_proxy->requests, 0);
    m_process->terminate();
    QTRY_COMPARE_WITH_TIMEOUT(m_process->state(), QProcess::NotRunning, 15000);
    QCOMPARE(m_process->exitCode(), 1);
    QCOMPARE(m_proxy->requests, 0);
}

QTEST_GUILESS_MAIN(TestRestart)
#include "tst_restart.moc"
