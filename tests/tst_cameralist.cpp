// The user's camera list in quendral-zedi.ini: read with the built-in values wherever it says nothing,
// a value that cannot be used confined to its own source, and written back keeping what else the
// file holds.
#include "camera/cameralist.h"
#include "filebytes.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using camera::CameraList;

namespace {

const QString kQuendral1 = QStringLiteral("http://cams.quendral.example/ec_metros/nevada/quendral/mgm.jpg");

} // namespace

class TestCameraList : public QObject {
    Q_OBJECT
private slots:
    void init();
    void read_data();
    void read();
    void unreadableFileStopsEverySourceAndIsNotWrittenOver();
    void writeKeepsWhatElseTheFileHolds();
    void writeMakesTheSettingsFolder();
    void readRefreshEvery_data();
    void readRefreshEvery();
    void writeRefreshEveryKeepsWhatElseTheFileHolds();
    void refreshEveryOfAnUnreadableFileIsOffAndNotWrittenOver();

private:
    QString file() const { return m_dir->filePath(QStringLiteral("quendral-zedi.ini")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCameraList::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCameraList::read_data() {
    QTest::addColumn<QByteArray>("contents"); // empty: no file at all
    QTest::addColumn<int>("number");          // the source looked at
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("problem");

    const QString ini = QStringLiteral("quendral-zedi.ini");
    QTest::newRow("no file: the Quendral camera")
        << QByteArray() << 1 << kQuendral1 << "MGM Grand Hotel/Casino" << QString();
    QTest::newRow("partial file: an https camera with its place")
        << QByteArray("[Camera2]\nAddress=https://cams.example.org/live/harbour.jpg\nPlace=Harbour\n") << 2
        << "https://cams.example.org/live/harbour.jpg"
        << "Harbour" << QString();
    QTest::newRow("partial file: a source it says nothing of keeps its built-in value")
        << QByteArray("[Camera2]\nAddress=https://cams.example.org/live/harbour.jpg\n") << 4
        << "http://cams.quendral.example/ec_metros/nevada/quendral/paris.jpg"
        << "Paris Hotel/Casino" << QString();
    QTest::newRow("empty value: the built-in one") << QByteArray("[Camera1]\nAddress=\nPlace=\n") << 1
                                                   << kQuendral1 << "MGM Grand Hotel/Casino" << QString();
    QTest::newRow("non-ASCII place with a comma, query with commas, unquoted")
        << QByteArray("[Camera3]\nAddress=https://cams.example.org/still.jpg?size=640,480&q=9\n"
                      "Place=Z\xc3\xbcrich, Bahnhofstra\xc3\x9f"
                      "e\n")
        << 3 << "https://cams.example.org/still.jpg?size=640,480&q=9"
        << QString::fromUtf8("Zürich, Bahnhofstraße") << QString();
    QTest::newRow("credentials are kept in the address")
        << QByteArray("[Camera1]\nAddress=https://viewer:s3cret@cams.example.org/cam1.jpg\n") << 1
        << "https://viewer:s3cret@cams.example.org/cam1.jpg"
        << "MGM Grand Hotel/Casino" << QString();
    QTest::newRow("not http or https")
        << QByteArray("[Camera2]\nAddress=ftp://cams.example.org/cam2.jpg\n") << 2
        << "ftp://cams.example.org/cam2.jpg"
        << "Stratosphere Hotel/Casino"
        << "The address in " + ini + " for Camera TWO is not an http or https address";
    QTest::newRow("no scheme at all")
        << QByteArray("[Weather]\nAddress=banner.example.org/now.gif\n") << 5 << "banner.example.org/now.gif"
        << QString() << "The address in " + ini + " for the weather banner is not an http or https address";
    QTest::newRow("no host") << QByteArray("[Camera4]\nAddress=https:///cam4.jpg\n") << 4
                             << "https:///cam4.jpg"
                             << "Paris Hotel/Casino"
                             << "The address in " + ini + " for Camera FOUR has no host name";
    QTest::newRow("address that is not UTF-8")
        << QByteArray("[Camera3]\nAddress=https://cams.example.org/caf\xe9.jpg\n") << 3
        << QString::fromUtf8("https://cams.example.org/caf\uFFFD.jpg") << "Rainbow Curve"
        << "The address in " + ini + " for Camera THREE is not UTF-8 text";
    QTest::newRow("place that is not UTF-8")
        << QByteArray("[Camera3]\nPlace=Caf\xe9 du Nord\n") << 3 << "http://198.51.100.23/sunset/sunset.jpg"
        << QString::fromUtf8("Caf\uFFFD du Nord")
        << "The place in " + ini + " for Camera THREE is not UTF-8 text";
    QTest::newRow("bad forecast address")
        << QByteArray("[Forecast]\nAddress=mailto:forecast@example.org\n") << camera::ForecastNumber
        << "mailto:forecast@example.org" << QString()
        << "The address in " + ini + " for the forecast page is not an http or https address";
}

void TestCameraList::read() {
    QFETCH(QByteArray, contents);
    QFETCH(int, number);
    QFETCH(QString, address);
    QFETCH(QString, place);
    QFETCH(QString, problem);
    if (!contents.isEmpty())
        writeFile(file(), contents);

    const CameraList list = camera::readCameraList(file());
    const camera::SourceSetting& setting =
        number == camera::ForecastNumber ? list.forecast : list.source(number);
    QCOMPARE(setting.address, address);
    QCOMPARE(setting.place, place);
    QCOMPARE(setting.problem, problem);
    QVERIFY(list.fileProblem.isEmpty());
    // A bad value costs no other source anything.
    for (int other = 1; other <= camera::SourceCount; ++other)
        if (other != number)
            QVERIFY2(list.source(other).problem.isEmpty(), qPrintable(list.source(other).problem));
}

void TestCameraList::unreadableFileStopsEverySourceAndIsNotWrittenOver() {
    // A folder where the file should be cannot be read, even by the superuser.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("quendral-zedi.ini")));
    const CameraList list = camera::readCameraList(file());
    QVERIFY(list.unreadable);
    QVERIFY2(list.fileProblem.contains(QStringLiteral("cannot be read")), qPrintable(list.fileProblem));
    for (int number = 1; number <= camera::SourceCount; ++number)
        QCOMPARE(list.source(number).problem, list.fileProblem);

    const QString problem = camera::writeCameraList(file(), CameraList::quendral());
    QCOMPARE(problem, list.fileProblem);
    QVERIFY(QFileInfo(file()).isDir());
}

void TestCameraList::writeKeepsWhatElseTheFileHolds() {
    writeFile(file(), "[General]\nTheme=dark\n"
                      "[Camera1]\nAddress=https://cams.example.org/old.jpg\nZoom=2\n"
                      "[Camera2]\nPlace=Old place\n"
                      "[Refresh]\nEvery=300\n");
    CameraList list = camera::readCameraList(file());
    list.source(1).address = QStringLiteral("https://viewer:s3cret@cams.example.org/new.jpg?w=640,h=480");
    list.source(1).place = QString::fromUtf8("Zürich; Süd, 100%");
    list.source(2) = CameraList::quendral().source(2); // back to the built-in camera
    list.forecast.address = QStringLiteral("https://forecast.example.org/quendral");
    QCOMPARE(camera::writeCameraList(file(), list), QString());

    const CameraList read = camera::readCameraList(file());
    QCOMPARE(read.source(1).address, list.source(1).address);
    QCOMPARE(read.source(1).place, list.source(1).place);
    QCOMPARE(read.forecast.address, list.forecast.address);
    QCOMPARE(read.source(2), CameraList::quendral().source(2));

    const QByteArray written = fileBytes(file());
    for (const char* kept : {"[General]\nTheme=dark\n", "Zoom=2\n", "[Refresh]\nEvery=300\n"})
        QVERIFY2(written.contains(kept), written.constData());
    QSettings settings(file(), QSettings::IniFormat);
    // A built-in value is not written down: the file says only what the user changed.
    QVERIFY(!settings.contains("Camera2/Place"));
    QVERIFY(!settings.contains("Camera3/Address"));
    // Written whole and put in place: no other file is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"quendral-zedi.ini"});
}

void TestCameraList::writeMakesTheSettingsFolder() {
    const QString installed = m_dir->filePath(QStringLiteral("config/quendral-zedi/quendral-zedi.ini"));
    CameraList list = CameraList::quendral();
    list.source(4).place = QStringLiteral("Harbour");
    QCOMPARE(camera::writeCameraList(installed, list), QString());
    QCOMPARE(camera::readCameraList(installed).source(4).place, QStringLiteral("Harbour"));
    QVERIFY(fileBytes(installed).contains("Place=Harbour"));

    // A folder that cannot be made is told, and nothing is written.
    writeFile(m_dir->filePath(QStringLiteral("blocked")), "a file, not a folder");
    const QString blocked = m_dir->filePath(QStringLiteral("blocked/quendral-zedi/quendral-zedi.ini"));
    const QString problem = camera::writeCameraList(blocked, list);
    QVERIFY2(problem.startsWith(QStringLiteral("Cannot make the folder")), qPrintable(problem));
}

void TestCameraList::readRefreshEvery_data() {
    QTest::addColumn<QByteArray>("contents"); // empty: no file at all
    QTest::addColumn<int>("seconds");

    QTest::newRow("no file: Off") << QByteArray() << 0;
    QTest::newRow("no Refresh group: Off") << QByteArray("[Camera1]\nPlace=Harbour\n") << 0;
    QTest::newRow("empty value: Off") << QByteArray("[Refresh]\nEvery=\n") << 0;
    QTest::newRow("0: Off") << QByteArray("[Refresh]\nEvery=0\n") << 0;
    QTest::newRow("60 seconds") << QByteArray("[Refresh]\nEvery=60\n") << 60;
    QTest::newRow("a value not in the menu, as it is") << QByteArray("[Refresh]\nEvery=45\n") << 45;
    QTest::newRow("10: the shortest, as it is") << QByteArray("[Refresh]\nEvery=10\n") << 10;
    QTest::newRow("5: taken as the shortest, 10") << QByteArray("[Refresh]\nEvery=5\n") << 10;
    QTest::newRow("1: taken as 10") << QByteArray("[Refresh]\nEvery=1\n") << 10;
    QTest::newRow("negative: Off") << QByteArray("[Refresh]\nEvery=-60\n") << 0;
    QTest::newRow("text: Off") << QByteArray("[Refresh]\nEvery=abc\n") << 0;
    QTest::newRow("a number with a unit: Off") << QByteArray("[Refresh]\nEvery=5min\n") << 0;
    QTest::newRow("a list: Off") << QByteArray("[Refresh]\nEvery=60,120\n") << 0;
    QTest::newRow("more than an int holds: the longest")
        << QByteArray("[Refresh]\nEvery=99999999999\n") << std::numeric_limits<int>::max();
    QTest::newRow("more than any number holds: Off")
        << QByteArray("[Refresh]\nEvery=99999999999999999999999\n") << 0;
}

void TestCameraList::readRefreshEvery() {
    QFETCH(QByteArray, contents);
    QFETCH(int, seconds);
    if (!contents.isEmpty())
        writeFile(file(), contents);
    QCOMPARE(camera::readRefreshEvery(file()), seconds);
}

void TestCameraList::writeRefreshEveryKeepsWhatElseTheFileHolds() {
    writeFile(file(), "[General]\nTheme=dark\n"
                      "[Camera1]\nAddress=https://cams.example.org/old.jpg\nZoom=2\n"
                      "[Refresh]\nEvery=abc\nQuiet=1\n");
    QCOMPARE(camera::writeRefreshEvery(file(), 300), QString());
    QCOMPARE(camera::readRefreshEvery(file()), 300);
    const QByteArray written = fileBytes(file());
    for (const char* kept : {"[General]\nTheme=dark\n", "Address=https://cams.example.org/old.jpg\n",
                             "Zoom=2\n", "Quiet=1\n", "Every=300\n"})
        QVERIFY2(written.contains(kept), written.constData());
    QCOMPARE(camera::readCameraList(file()).source(1).address,
             QStringLiteral("https://cams.example.org/old.jpg"));

    // Off is the file saying nothing.
    QCOMPARE(camera::writeRefreshEvery(file(), 0), QString());
    QCOMPARE(camera::readRefreshEvery(file()), 0);
    QSettings settings(file(), QSettings::IniFormat);
    QVERIFY(!settings.contains("Refresh/Every"));
    QVERIFY(settings.contains("Refresh/Quiet"));

    // An installed program's settings folder is made on the first write.
    const QString installed = m_dir->filePath(QStringLiteral("config/quendral-zedi/quendral-zedi.ini"));
    QCOMPARE(camera::writeRefreshEvery(installed, 900), QString());
    QCOMPARE(camera::readRefreshEvery(installed), 900);
}

void TestCameraList::refreshEveryOfAnUnreadableFileIsOffAndNotWrittenOver() {
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("quendral-zedi.ini")));
    QCOMPARE(camera::readRefreshEvery(file()), 0);
    const QString problem = camera::writeRefreshEvery(file(), 300);
    QCOMPARE(problem, camera::readCameraList(file()).fileProblem);
    QVERIFY2(problem.contains(QStringLiteral("cannot be read")), qPrintable(problem));
    QVERIFY(QFileInfo(file()).isDir());
}

QTEST_GUILESS_MAIN(TestCameraList)
#include "tst_cameralist.moc"
