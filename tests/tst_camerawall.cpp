// The camera wall of the main window against a loopback proxy serving the five picture addresses:
// the refresh cycle, failing sources, the thumbnails and the weather banner.
#include "fakeservices.h"
#include "loopbackserver.h"
#include "programfolder.h"

#include "app/frmmain.h"
#include "camera/camerasources.h"
#include "camera/camerawall.h"
#include "camera/picturemarks.h"
#include "feed/feedpictures.h"
#include "platform/forms/controls.h"
#include "platform/forms/engine.h"
#include "platform/net/inet.h"
#include "platform/forms/screen.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using platform::PictureControl;
using Fault = LoopbackServer::Fault;
using Answer = LoopbackServer::Answer;

Q_DECLARE_METATYPE(LoopbackServer::Answer)

namespace {

const QStringList kUrls = {
    QStringLiteral("http://cams.quendral.example/ec_metros/nevada/quendral/mgm.jpg"),
    QStringLiteral("http://198.51.100.23/strato/strato.jpg"),
    QStringLiteral("http://198.51.100.23/sunset/sunset.jpg"),
    QStringLiteral("http://cams.quendral.example/ec_metros/nevada/quendral/paris.jpg"),
    QStringLiteral("http://banner.quendral-weather.example/banner/infobox/US/NV/Quendral.gif"),
};
const char* const kShownIn[] = {"imgLV1", "imgLV2", "imgLV3", "imgLV4", "imgWeather"};
const char* const kSixControls[] = {"imgLV1", "imgLV2", "imgLV3", "imgLV4", "imgMain", "imgWeather"};

QDateTime moment(int second) {
    return QDateTime(QDate(2026, 12, 12), QTime(17, 30, second));
}

// The five bodies the feed would serve at that moment: four JPEG stills and a GIF banner.
QList<QByteArray> bodiesAt(int second) {
    QList<QByteArray> bodies;
    for (int camera = 1; camera <= 4; ++camera)
        bodies << feed::cameraPicture(camera, moment(second));
    bodies << feed::weatherBanner(moment(second));
    return bodies;
}

Answer picture(const QByteArray& body, Fault fault = Fault::None) {
    return {200, "image/jpeg", body, {}, fault};
}

// The five requests of a cycle reach the server in any order.
QStringList sorted(QStringList urls) {
    urls.sort();
    return urls;
}

QImage decoded(const QByteArray& bytes) {
    return QImage::fromData(bytes);
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The darkest red a band of the not-current mark leaves in the picture's lower part.
bool hasRedBand(const QImage& image) {
    const QColor pixel = image.pixelColor(image.width() / 2, image.height() - 4);
    return pixel.red() > 100 && pixel.green() < 90 && pixel.blue() < 90;
}

} // namespace

class TestCameraWall : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void cycleWritesExactBodiesAndShowsThemFromTheCaptureFiles();
    void placeholdersAndHourglassWhileDownloading();
    void failingSourceKeepsItsLastGoodPictureMarked_data();
    void failingSourceKeepsItsLastGoodPictureMarked();
    void noUsablePictureShowsCameraUnavailable();
    void refreshPressedDuringACycleRunsRightAfterIt();
    void closeDuringTransfersEndsAtOnceWritingNothing();
    void thumbnailShowsItsCaptureFileThenRefreshShowsCameraOne_data();
    void thumbnailShowsItsCaptureFileThenRefreshShowsCameraOne();
    void bannerHandsTheForecastToTheShell();
    void missingPlaceholderIsAnInstallationFault();
    void programFolderGetsExactlyOneSeparator_data();
    void programFolderGetsExactlyOneSeparator();
    void stalledSourceEndsAtTheCyclesDeadline();
    void countdownTicksWhileTransfersWait();
    void cycleAsksForFreshAnswers();

private:
    void serve(const QList<QByteArray>& bodies);
    void start();
    PictureControl* control(const char* name) const { return m_form->control<PictureControl>(name); }
    QString caption() const { return m_form->control<QLabel>("lblMainPicture")->text(); }
    void click(const char* name) { QTest::mouseClick(m_form->control<QWidget>(name), Qt::LeftButton); }
    QString capture(int source) const { return m_folder->file(QStringLiteral("capture%1.gif").arg(source)); }
    void verifyShowing(const QList<QByteArray>& bodies);
    // Runs action from the event loop once the server holds the answers to all five requests of a cycle.
    void whenAllHeld(const std::function<void()>& action);

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<FakeServices> m_services;
    EngineRecorder* m_engine = nullptr;
    std::unique_ptr<LoopbackServer> m_server;
    std::unique_ptr<app::frmMain> m_form;
};

void TestCameraWall::init() {
    m_folder = std::make_unique<ProgramFolder>();
    for (int source = 1; source <= 5; ++source) // left in the built program folder by a run of the program
        QFile::remove(capture(source));
    m_services = std::make_unique<FakeServices>();
    m_engine = &m_services->recorder;
    m_server = std::make_unique<LoopbackServer>();
}

void TestCameraWall::cleanup() {
    m_form.reset();
    m_server.reset();
    m_services.reset();
    m_folder.reset();
}

void TestCameraWall::serve(const QList<QByteArray>& bodies) {
    for (int i = 0; i < 5; ++i)
        m_server->serve(kUrls[i], picture(bodies[i]));
}

void TestCameraWall::start() {
    m_form = std::make_unique<app::frmMain>(m_services->in(m_folder->path()));
    m_engine->engine.guard([this] { m_form->Show(); }); // as the engine starts the program
}

void TestCameraWall::whenAllHeld(const std::function<void()>& action) {
    const qsizetype before = m_server->requests().size();
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll, before, action] {
        if (m_server->requests().size() < before + 5 || m_server->heldRequest().isEmpty())
            return;
        poll->deleteLater();
        poll->stop();
        action();
    });
    poll->start(5);
}

void TestCameraWall::verifyShowing(const QList<QByteArray>& bodies) {
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(fileBytes(capture(i + 1)), bodies[i]);
        QVERIFY2(control(kShownIn[i])->picture() == decoded(bodies[i]), kShownIn[i]);
        QVERIFY2(control(kShownIn[i])->toolTip().isEmpty(), qPrintable(control(kShownIn[i])->toolTip()));
    }
    QVERIFY(control("imgMain")->picture() == decoded(bodies[0]));
    QCOMPARE(caption(), QStringLiteral("MGM Grand Hotel/Casino"));
    QCOMPARE(platform::Screen::MousePointer(), platform::PointerDefault);
    QVERIFY(!QApplication::overrideCursor());
}

void TestCameraWall::cycleWritesExactBodiesAndShowsThemFromTheCaptureFiles() {
    // Longer capture files from before must not leave their old bytes behind the new bodies.
    for (int source = 1; source <= 5; ++source)
        writeFile(capture(source), QByteArray(200000, 'x'));
    const QList<QByteArray> bodies = bodiesAt(5);
    serve(bodies);
    start();
    verifyShowing(bodies);
    QVERIFY(m_engine->boxes.isEmpty());
    QCOMPARE(sorted(m_server->requests()), sorted(kUrls));
}

void TestCameraWall::placeholdersAndHourglassWhileDownloading() {
    serve(bodiesAt(5));
    start();
    const QList<QByteArray> bodies = bodiesAt(7);
    for (int i = 0; i < 5; ++i)
        m_server->serve(kUrls[i], picture(bodies[i], Fault::HoldUntilReleased));
    const QImage placeholder = platform::LoadPicture(m_folder->file("working.jpg"));

    // Looked at from the event loop, while the server holds all five answers.
    QString state = QStringLiteral("never looked at");
    whenAllHeld([&] {
        state.clear();
        for (const char* name : kSixControls)
            if (control(name)->picture() != placeholder)
                state += QStringLiteral("%1 not placeholder; ").arg(name);
        if (platform::Screen::MousePointer() != platform::PointerHourglass || !QApplication::overrideCursor() ||
            QApplication::overrideCursor()->shape() != Qt::WaitCursor)
            state += QStringLiteral("no hourglass");
        m_server->release();
    });
    click("cmdRefresh");

    QVERIFY2(state.isEmpty(), qPrintable(state));
    verifyShowing(bodies);
}

void TestCameraWall::failingSourceKeepsItsLastGoodPictureMarked_data() {
    QTest::addColumn<Answer>("failing");
    QTest::addColumn<QString>("cause");
    const QByteArray page = "<html><body><h1>Server error</h1></body></html>";
    QTest::newRow("transfer breaks off")
        << picture(bodiesAt(9)[2], Fault::CloseEarly) << QStringLiteral("Cannot fetch");
    QTest::newRow("error page with 404")
        << Answer{404, "text/html", page, {}, Fault::None} << QStringLiteral("404");
    QTest::newRow("200 with a page, no picture")
        << Answer{200, "text/html", page, {}, Fault::None} << QStringLiteral("no picture");
    const QByteArray jpeg = bodiesAt(9)[2];
    QTest::newRow("200 with a JPEG cut short")
        << Answer{200, "image/jpeg", jpeg.left(jpeg.size() / 2), {}, Fault::None} << QStringLiteral("cut short");
}

void TestCameraWall::failingSourceKeepsItsLastGoodPictureMarked() {
    QFETCH(Answer, failing);
    QFETCH(QString, cause);
    const QList<QByteArray> first = bodiesAt(5);
    serve(first);
    start();

    QList<QByteArray> second = bodiesAt(9);
    serve(second);
    m_server->serve(kUrls[2], failing);
    click("cmdRefresh");

    QVERIFY(m_engine->boxes.isEmpty());
    QVERIFY(!m_engine->programEnded());
    QCOMPARE(fileBytes(capture(3)), first[2]);
    for (int i : {0, 1, 3, 4}) {
        QCOMPARE(fileBytes(capture(i + 1)), second[i]);
        QVERIFY2(control(kShownIn[i])->picture() == decoded(second[i]), kShownIn[i]);
    }
    QCOMPARE(platform::Screen::MousePointer(), platform::PointerDefault);

    PictureControl* lv3 = control("imgLV3");
    const QDateTime since = QFileInfo(capture(3)).lastModified();
    const QImage marked =
        camera::markedNotCurrent(decoded(first[2]), lv3->contentsRect().size(), lv3->devicePixelRatioF(),
                                 since, QDateTime::currentDateTime());
    QVERIFY(lv3->picture() == marked);
    QVERIFY(hasRedBand(lv3->picture()));
    QVERIFY2(lv3->toolTip().contains(QStringLiteral("Not current")) && lv3->toolTip().contains(cause),
             qPrintable(lv3->toolTip()));

    // The enlarged view of that camera says the same.
    click("imgLV3");
    QVERIFY(hasRedBand(control("imgMain")->picture()));
    QVERIFY(control("imgMain")->toolTip().contains(cause));
    QCOMPARE(caption(), QStringLiteral("Rainbow Curve"));
}

void TestCameraWall::noUsablePictureShowsCameraUnavailable() {
    const QList<QByteArray> bodies = bodiesAt(5);
    serve(bodies);
    m_server->serve(kUrls[2], picture(bodies[2], Fault::CloseEarly));
    QVERIFY(QDir(m_folder->path())
                .mkdir(QStringLiteral("capture5.gif"))); // a capture file that cannot be written
    start();

    PictureControl* lv3 = control("imgLV3");
    QVERIFY(!QFileInfo::exists(capture(3)));
    QVERIFY(lv3->picture() == camera::unavailablePicture(lv3->contentsRect().size(), lv3->devicePixelRatioF(),
                                                         QStringLiteral("Camera THREE unavailable")));
    QVERIFY2(lv3->toolTip().contains(kUrls[2]), qPrintable(lv3->toolTip()));
    PictureControl* banner = control("imgWeather");
    QVERIFY(banner->picture() == camera::unavailablePicture(banner->contentsRect().size(),
                                                            banner->devicePixelRatioF(),
                                                            QStringLiteral("Weather unavailable")));
    QVERIFY2(banner->toolTip().contains(QStringLiteral("Cannot write")), qPrintable(banner->toolTip()));
    QVERIFY(control("imgLV1")->picture() == decoded(bodies[0]));

    // Capture files gone or spoilt since the cycle: the thumbnail click shows the same, not a failure.
    QFile::remove(capture(2));
    writeFile(capture(4), "not a picture");
    PictureControl* main = control("imgMain");
    const struct {
        const char* thumbnail;
        QString unavailable;
        QString place;
    } clicks[] = {{"imgLV2", "Camera TWO unavailable", "Stratosphere Hotel/Casino"},
                  {"imgLV4", "Camera FOUR unavailable", "Paris Hotel/Casino"}};
    for (const auto& row : clicks) {
        click(row.thumbnail);
        QVERIFY2(main->picture() == camera::unavailablePicture(main->contentsRect().size(),
                                                               main->devicePixelRatioF(), row.unavailable),
                 row.thumbnail);
        QCOMPARE(caption(), row.place);
    }
    QVERIFY(m_engine->boxes.isEmpty());
    QVERIFY(!m_engine->programEnded());
}

void TestCameraWall::refreshPressedDuringACycleRunsRightAfterIt() {
    const QList<QByteArray> atStart = bodiesAt(1), first = bodiesAt(2), second = bodiesAt(3);
    for (int i = 0; i < 5; ++i)
        m_server->serve(kUrls[i], {picture(atStart[i]), picture(first[i], Fault::HoldUntilReleased),
                                   picture(second[i])});
    start();

    QString shownDuringTheFirst;
    whenAllHeld([&] {
        click("cmdRefresh");
        click("imgLV3"); // waits for both cycles, then shows camera 3 of the second
        shownDuringTheFirst = caption();
        m_server->release();
    });
    click("cmdRefresh");

    QCOMPARE(shownDuringTheFirst, QStringLiteral("MGM Grand Hotel/Casino"));
    QCOMPARE(sorted(m_server->requests()), sorted(kUrls + kUrls + kUrls));
    QCOMPARE(caption(), QStringLiteral("Rainbow Curve"));
    QVERIFY(control("imgMain")->picture() == decoded(second[2]));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(fileBytes(capture(i + 1)), second[i]);
}

void TestCameraWall::closeDuringTransfersEndsAtOnceWritingNothing() {
    const QList<QByteArray> bodies = bodiesAt(1);
    serve(bodies);
    start();
    for (int i = 0; i < 5; ++i)
        m_server->serve(kUrls[i], picture(bodiesAt(2)[i], Fault::HoldUntilReleased));
    QPointer<QWidget> window = m_form->window();
    QElapsedTimer clock;
    whenAllHeld([&] {
        clock.start();
        click("cmdClose");
    });
    click("cmdRefresh");

    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!m_form->isLoaded());
    QCOMPARE(m_engine->normalEnds, QList<int>{EXIT_SUCCESS});
    for (int i = 0; i < 5; ++i)
        QCOMPARE(fileBytes(capture(i + 1)), bodies[i]);
    QCOMPARE(platform::Screen::MousePointer(), platform::PointerDefault);
    QTRY_VERIFY(window.isNull()); // deleted once the handlers have returned
    m_server->release();
}

void TestCameraWall::thumbnailShowsItsCaptureFileThenRefreshShowsCameraOne_data() {
    QTest::addColumn<QString>("thumbnail");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("place");
    QTest::newRow("imgLV1") << "imgLV1" << 1 << "MGM Grand Hotel/Casino";
    QTest::newRow("imgLV2") << "imgLV2" << 2 << "Stratosphere Hotel/Casino";
    QTest::newRow("imgLV3") << "imgLV3" << 3 << "Rainbow Curve";
    QTest::newRow("imgLV4") << "imgLV4" << 4 << "Paris Hotel/Casino";
}

void TestCameraWall::thumbnailShowsItsCaptureFileThenRefreshShowsCameraOne() {
    QFETCH(QString, thumbnail);
    QFETCH(int, source);
    QFETCH(QString, place);
    serve(bodiesAt(5));
    start();

    // The click reads the file as it is on disk now, not the thumbnail's picture.
    const QByteArray replaced = feed::cameraPicture(source % 4 + 1, moment(40));
    writeFile(capture(source), replaced);
    click(qPrintable(thumbnail));
    QVERIFY(control("imgMain")->picture() == decoded(replaced));
    QVERIFY(control(qPrintable(thumbnail))->picture() != decoded(replaced));
    QCOMPARE(caption(), place);

    const QList<QByteArray> later = bodiesAt(50);
    serve(later);
    click("cmdRefresh");
    verifyShowing(later);
}

void TestCameraWall::bannerHandsTheForecastToTheShell() {
    serve(bodiesAt(5));
    start();
    click("imgLV2");
    const QImage before = control("imgMain")->picture();

    const DesktopRecorder& shell = m_services->desktop;
    click("imgWeather");
    QCOMPARE(shell.calls.size(), 1);
    const DesktopRecorder::Call call = shell.calls.last();
    QCOMPARE(call.hwnd, m_form->hWnd());
    QCOMPARE(call.operation, QStringLiteral("open"));
    QCOMPARE(call.file,
             QStringLiteral("http://www.quendral-weather.example/weather/local/USNV0049"
                            "?x=20&lswe=Quendral%2C+NV&lswa=WeatherLocalUndeclared&whatprefs=&y=12"));
    QVERIFY(call.parameters.isNull());
    QVERIFY(call.directory.isNull());
    QCOMPARE(call.showCommand, 5);
    QVERIFY(control("imgMain")->picture() == before);
    QCOMPARE(caption(), QStringLiteral("Stratosphere Hotel/Casino"));
    QVERIFY(m_engine->boxes.isEmpty());
}

void TestCameraWall::missingPlaceholderIsAnInstallationFault() {
    serve(bodiesAt(5));
    QVERIFY(QFile::remove(m_folder->file("working.jpg")));
    start();
    QVERIFY(!m_engine->boxes.isEmpty());
    QVERIFY2(m_engine->boxes.first().prompt.contains(QStringLiteral("working.jpg")),
             qPrintable(m_engine->boxes.first().prompt));
    QVERIFY(!m_engine->fatalEnds.isEmpty());
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(platform::Screen::MousePointer(), platform::PointerDefault);
}

// A bare host for the camera wall, to read the paths it builds from the program folder.
class WallHost : public platform::Form {
public:
    WallHost(FakeServices& services, const QString& programFolder)
        : Form(services.recorder.engine, QStringLiteral("WallHost")),
          wall(*this, services.clock, services.desktop, programFolder) {}
    camera::CameraWall wall;

protected:
    QWidget* createWindow() override {
        auto* window = new QWidget;
        for (const camera::CameraSource& shown : camera::kSources) {
            (new PictureControl(window))->setObjectName(QString::fromLatin1(shown.control));
            (new platform::Inet(window))->setObjectName(QString::fromLatin1(shown.inetControl));
        }
        (new PictureControl(window))->setObjectName(QStringLiteral("imgMain"));
        (new QLabel(window))->setObjectName(QStringLiteral("lblMainPicture"));
        return window;
    }
};

void TestCameraWall::programFolderGetsExactlyOneSeparator_data() {
    QTest::addColumn<QString>("suffix");
    QTest::newRow("folder without a trailing separator") << "";
    QTest::newRow("folder ending in a separator") << "/";
}

void TestCameraWall::programFolderGetsExactlyOneSeparator() {
    QFETCH(QString, suffix);
    serve(bodiesAt(5));
    WallHost host(*m_services, m_folder->path() + suffix);
    host.load();
    host.wall.RefreshCameras();
    QCOMPARE(host.wall.ProgramFolder, m_folder->path() + QLatin1Char('/'));
    QCOMPARE(host.wall.WorkingPicture, m_folder->path() + QStringLiteral("/working.jpg"));
    QCOMPARE(host.wall.CaptureFile(1), m_folder->path() + QStringLiteral("/capture1.gif"));
    QCOMPARE(host.wall.CaptureFile(5), m_folder->path() + QStringLiteral("/capture5.gif"));
    QCOMPARE(host.wall.ImageURL(2), kUrls[1]);
    QCOMPARE(host.wall.ImageData(5), bodiesAt(5)[4]);
}

void TestCameraWall::stalledSourceEndsAtTheCyclesDeadline() {
    const QList<QByteArray> first = bodiesAt(5), second = bodiesAt(9);
    serve(first);
    start();
    for (const camera::CameraSource& source : camera::kSources) {
        auto* inet = m_form->control<platform::Inet>(source.inetControl);
        platform::Inet::Limits limits = inet->limits();
        limits.totalTimeoutMs = 300;
        inet->setLimits(limits);
    }
    serve(second);
    m_server->serve(kUrls[1], picture(second[1], Fault::HoldUntilReleased));
    QElapsedTimer clock;
    clock.start();
    click("cmdRefresh");

    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(fileBytes(capture(2)), first[1]);
    for (int i : {0, 2, 3, 4})
        QVERIFY2(control(kShownIn[i])->picture() == decoded(second[i]), kShownIn[i]);
    QVERIFY2(control("imgLV2")->toolTip().contains(kUrls[1]), qPrintable(control("imgLV2")->toolTip()));
    QVERIFY(!m_engine->programEnded());
    m_server->release();
}

void TestCameraWall::countdownTicksWhileTransfersWait() {
    serve(bodiesAt(5));
    start();
    for (int i = 0; i < 5; ++i)
        m_server->serve(kUrls[i], picture(bodiesAt(7)[i], Fault::HoldUntilReleased));
    auto* timer = m_form->control<QTimer>("Timer1");
    timer->setInterval(10);
    auto* minutes = m_form->control<QLabel>("lblMinutes");
    m_services->clock.set(QDateTime(QDate(2026, 12, 14), QTime(14, 30)));
    QString minutesWhileHeld;
    whenAllHeld([&] {
        m_services->clock.set(QDateTime(QDate(2026, 12, 14), QTime(14, 41)));
        // Ticks come while the answers are still held.
        QTimer::singleShot(100, this, [&] {
            minutesWhileHeld = minutes->text();
            m_server->release();
        });
    });
    click("cmdRefresh");
    QCOMPARE(minutesWhileHeld, QStringLiteral("19"));
}

void TestCameraWall::cycleAsksForFreshAnswers() {
    serve(bodiesAt(5));
    start();
    for (const QString& url : kUrls) {
        const QMap<QByteArray, QByteArray> headers = m_server->headersOf(url);
        QCOMPARE(headers.value("cache-control"), QByteArray("no-cache"));
        QCOMPARE(headers.value("pragma"), QByteArray("no-cache"));
    }
}

QTEST_MAIN(TestCameraWall)
#include "tst_camerawall.moc"
