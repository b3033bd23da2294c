// The camera wall of the main window against a loopback proxy serving the five picture addresses:
// the refresh cycle, failing sources, the thumbnails and the weather banner.
#include "fakeservices.h"
#include "filebytes.h"
#include "loopbackserver.h"
#include "programfoldercopy.h"

#include "app/frmmain.h"
#include "camera/camerasources.h"
#include "camera/camerawall.h"
#include "feed/feedpictures.h"
#include "feed/gifwriter.h"
#include "platform/forms/controls.h"
#include "platform/forms/engine.h"
#include "platform/forms/screen.h"
#include "platform/net/inet.h"
#include "platform/picture/picture.h"

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <limits>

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

// Pictures of one size as the frames of one GIF, each shown for its delay in hundredths of a second:
// the single-frame GIFs the feed writes, each frame with its own table.
QByteArray animatedGif(const QList<QImage>& frames, const QList<int>& delays) {
    constexpr qsizetype kTableAt = 13, kTableSize = 256 * 3, kDescriptorAt = kTableAt + kTableSize;
    QByteArray out;
    for (qsizetype n = 0; n < frames.size(); ++n) {
        const QByteArray gif = feed::encodeGif(frames[n]);
        if (out.isEmpty())
            out = gif.first(kDescriptorAt);
        out.append("\x21\xF9\x04\x00", 4)
            .append(char(delays[n] & 0xFF))
            .append(char(delays[n] >> 8))
            .append("\x00\x00", 2);
        QByteArray descriptor = gif.mid(kDescriptorAt, 10);
        descriptor[9] = char(0x87); // a table of its own, 256 colours
        out += descriptor + gif.mid(kTableAt, kTableSize) + gif.mid(kDescriptorAt + 10).chopped(1);
    }
    return out.append(';');
}

// The five requests of a cycle reach the server in any order.
QStringList sorted(QStringList urls) {
    urls.sort();
    return urls;
}

// The JPEG with its frame header declaring another size, over the same data.
QByteArray declaringSize(QByteArray jpeg, int width, int height) {
    const qsizetype frame = jpeg.indexOf("\xFF\xC0");
    if (frame < 0)
        return {};
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xFF);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xFF);
    return jpeg;
}

// A body as the wall shows it: decoded no larger than the largest control that shows it.
QImage decoded(const QByteArray& bytes, QSize shownSize) {
    return platform::decodePicture(bytes, shownSize);
}

// A picture as a control holds it: stretched, smoothly, to the size it is shown at.
QImage stretched(const QImage& picture, QSize shownSize) {
    return picture.size() == shownSize
               ? picture
               : picture.scaled(shownSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool isReddish(QColor pixel) {
    return pixel.red() > 100 && pixel.green() < 90 && pixel.blue() < 90;
}

bool isLight(QColor pixel) {
    return std::min({pixel.red(), pixel.green(), pixel.blue()}) >= 200;
}

int lightPixels(const QImage& image, int fromRow, int toRow) {
    int light = 0;
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < image.width(); ++x)
            light += isLight(image.pixelColor(x, y));
    return light;
}

// Why the picture shows no not-current mark, or nothing when it shows one: a red band across the
// bottom of it, the picture left to see above it, and light lettering in both lines of the band.
QString markProblem(const QImage& image) {
    const int inside = image.height() - 5; // above the red frame
    const auto isBandRow = [&](int y) {
        int marked = 0;
        for (int x = 0; x < image.width(); ++x)
            marked += isReddish(image.pixelColor(x, y)) || isLight(image.pixelColor(x, y));
        return marked * 10 >= image.width() * 6;
    };
    int top = inside;
    while (top > 0 && isBandRow(top - 1))
        --top;
    const int height = inside - top;
    if (height < 16 || height > image.height() / 2)
        return QStringLiteral("red band %1 rows high in a picture of %2").arg(height).arg(image.height());
    const int middle = top + height / 2;
    const int upper = lightPixels(image, top, middle), lower = lightPixels(image, middle, inside);
    if (upper < 15 || lower < 15)
        return QStringLiteral("lettering of %1 and %2 light pixels in the band's lines")
            .arg(upper)
            .arg(lower);
    return {};
}

// Why the picture is not the unavailable picture, or nothing: dark grey with light lettering below
// its middle.
QString unavailableProblem(const QImage& image) {
    const QColor background(60, 60, 66);
    if (image.pixelColor(0, 0) != background ||
        image.pixelColor(image.width() - 1, image.height() - 1) != background)
        return QStringLiteral("corners are not dark grey");
    const int lettering = lightPixels(image, image.height() / 2, image.height());
    if (lettering < 30)
        return QStringLiteral("lettering of %1 light pixels").arg(lettering);
    return {};
}

} // namespace

class TestCameraWall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cycleWritesExactBodiesAndShowsThemFromTheCaptureFiles();
    void placeholdersAndHourglassWhileDownloading();
    void failingSourceKeepsItsLastGoodPictureMarked_data();
    void failingSourceKeepsItsLastGoodPictureMarked();
    void notCurrentSaysSinceWhen_data();
    void notCurrentSaysSinceWhen();
    void everySourceHasItsOwnUnavailablePicture_data();
    void everySourceHasItsOwnUnavailablePicture();
    void noUsablePictureShowsCameraUnavailable();
    void pictureThatCannotBeSavedIsShownWithANote();
    void refreshPressedDuringACycleRunsRightAfterIt();
    void closeDuringTransfersEndsAtOnceWritingNothing();
    void closeWhileAPictureIsDecodedEndsAtOnce();
    void thumbnailShowsItsCaptureFileThenRefreshShowsCameraOne_data();
    void thumbnailShowsItsCaptureFileThenRefreshShowsCameraOne();
    void bannerHandsTheForecastToTheShell();
    void pressedByKeyboardOrScreenReaderAsByClick_data();
    void pressedByKeyboardOrScreenReaderAsByClick();
    void pressDuringACycleActsAtOnce_data();
    void pressDuringACycleActsAtOnce();
    void missingPlaceholderIsAnInstallationFault();
    void programFolderGetsExactlyOneSeparator_data();
    void programFolderGetsExactlyOneSeparator();
    void stalledSourceEndsAtTheCyclesDeadline();
    void eachPictureIsShownAsSoonAsItIsIn();
    void notModifiedKeepsPictureAndCaptureFile();
    void sameBytesAreNoChange();
    void everyPictureTellsItsAge();
    void timedRefreshKeepsEveryPictureInSight();
    void countdownTicksWhileTransfersWait();
    void firstPaintsShowThePlaceholderOrTheNewPicture();
    void cycleAsksForFreshAnswers();
    void largeCameraPictureIsShown();
    void windowStaysAliveWhilePicturesAreDecodedAndWritten();
    void animatedBannerPlaysOnThroughNotModified();

private:
    void serve(const QList<QByteArray>& bodies);
    // Start and Refresh, each until its cycle has ended.
    void start();
    void refresh();
    void waitForTheCycle();
    // Gives every source's transfer at most ms in all.
    void limitEachTransferTo(int ms);
    PictureControl* control(const char* name) const { return m_form->control<PictureControl>(name); }
    // Whether the control holds the picture, at its own size.
    bool shows(const char* name, const QImage& picture) const {
        return control(name)->picture() == stretched(picture, control(name)->shownSize());
    }
    // Whether the control holds the placeholder: the file decoded once, for the largest of the six
    // controls, and scaled to each.
    bool showsPlaceholder(const char* name, const QByteArray& placeholder) const {
        QSize largest;
        for (const char* each : kSixControls)
            largest = largest.expandedTo(control(each)->shownSize());
        return shows(name, decoded(placeholder, largest));
    }
    // Source i + 1 is decoded for the largest control showing it: camera 1 for the enlarged view too.
    QSize decodedSize(int i) const {
        const QSize own = control(kShownIn[i])->shownSize();
        return i == 0 ? own.expandedTo(control("imgMain")->shownSize()) : own;
    }
    QString caption() const { return m_form->control<QLabel>("lblMainPicture")->text(); }
    void click(const char* name) { QTest::mouseClick(m_form->control<QWidget>(name), Qt::LeftButton); }
    QString capture(int source) const { return m_folder->file(QStringLiteral("capture%1.gif").arg(source)); }
    // Gives the capture file of source 1..5 a time of the test's choosing, local time.
    void pinCaptureTime(int source, const QDateTime& time);
    void verifyShowing(const QList<QByteArray>& bodies);
    // Runs action from the event loop once the server holds the answers to all five requests of a cycle.
    void whenAllHeld(const std::function<void()>& action);

    std::unique_ptr<ProgramFolderCopy> m_folder;
    std::unique_ptr<FakeServices> m_services;
    EngineRecorder* m_engine = nullptr;
    std::unique_ptr<LoopbackServer> m_server;
    std::unique_ptr<app::frmMain> m_form;
};

void TestCameraWall::initTestCase() {
    // The zone set in main must be in force, or a capture time read as UTC would go unnoticed.
    QCOMPARE(QDateTime(QDate(2026, 12, 12), QTime(12, 0)).offsetFromUtc(), -8 * 3600);
}

void TestCameraWall::init() {
    m_folder = std::make_unique<ProgramFolderCopy>();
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

void TestCameraWall::pinCaptureTime(int source, const QDateTime& time) {
    QFile file(capture(source));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    file.close();
    QCOMPARE(QFileInfo(capture(source)).lastModified(), time);
}

void TestCameraWall::serve(const QList<QByteArray>& bodies) {
    for (int i = 0; i < 5; ++i)
        m_server->serve(kUrls[i], picture(bodies[i]));
}

void TestCameraWall::start() {
    m_form = std::make_unique<app::frmMain>(m_services->in(m_folder->path()));
    m_engine->engine.guard([this] { m_form->Show(); }); // as the engine starts the program
    waitForTheCycle();
}

void TestCameraWall::refresh() {
    click("cmdRefresh");
    waitForTheCycle();
}

void TestCameraWall::waitForTheCycle() {
    // An event loop of its own rather than QTRY_VERIFY, which sleeps between its looks and would be
    // taken for the window standing still. A cycle may follow the one that ends.
    const auto running = [this] { return m_form->isLoaded() && m_form->cameraWall().cycleRunning(); };
    const QDeadlineTimer deadline(30000);
    while (running() && !deadline.hasExpired()) {
        QEventLoop loop;
        connect(&m_form->cameraWall(), &camera::CameraWall::cycleEnded, &loop, &QEventLoop::quit);
        connect(m_form.get(), &platform::Form::unloaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::max<qint64>(deadline.remainingTime(), 1), &loop, &QEventLoop::quit);
        loop.exec();
    }
    QVERIFY(!running());
}

void TestCameraWall::limitEachTransferTo(int ms) {
    for (const camera::CameraSource& source : camera::kSources) {
        auto* inet = m_form->control<platform::Inet>(source.inetControl);
        platform::Inet::Limits limits = inet->limits();
        limits.totalTimeoutMs = ms;
        inet->setLimits(limits);
    }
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
        QVERIFY2(shows(kShownIn[i], decoded(bodies[i], decodedSize(i))), kShownIn[i]);
        QVERIFY2(control(kShownIn[i])->toolTip().isEmpty(), qPrintable(control(kShownIn[i])->toolTip()));
    }
    QVERIFY(shows("imgMain", decoded(bodies[0], decodedSize(0))));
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
    // working.jpg replaced since the last refresh: the new one is shown.
    writeFile(m_folder->file("working.jpg"), feed::cameraPicture(2, moment(30)));
    const QList<QByteArray> bodies = bodiesAt(7);
    for (int i = 0; i < 5; ++i)
        m_server->serve(kUrls[i], picture(bodies[i], Fault::HoldUntilReleased));
    const QByteArray placeholder = fileBytes(m_folder->file("working.jpg"));

    // Looked at from the event loop, while the server holds all five answers.
    QString state = QStringLiteral("never looked at");
    whenAllHeld([&] {
        state.clear();
        for (const char* name : kSixControls)
            if (!showsPlaceholder(name, placeholder))
                state += QStringLiteral("%1 not placeholder; ").arg(name);
        if (platform::Screen::MousePointer() != platform::PointerHourglass ||
            !QApplication::overrideCursor() || QApplication::overrideCursor()->shape() != Qt::WaitCursor)
            state += QStringLiteral("no hourglass");
        m_server->release();
    });
    refresh();

    QVERIFY2(state.isEmpty(), qPrintable(state));
    verifyShowing(bodies);
}

// Records the first paint of each of the six picture controls: what was wrong with what it showed, or
// nothing.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(const std::function<QString(QObject*)>& fault) : m_fault(fault) {
        qApp->installEventFilter(this);
    }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }

    QString firstPaints() const {
        QString wrong;
        for (const char* name : kSixControls) {
            const QString control = QString::fromLatin1(name);
            if (!m_first.contains(control))
                wrong += control + QStringLiteral(" never painted; ");
            else if (!m_first[control].isEmpty())
                wrong += control + QStringLiteral(": ") + m_first[control] + QStringLiteral("; ");
        }
        return wrong;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_first.contains(watched->objectName()) &&
            std::find(std::begin(kSixControls), std::end(kSixControls), watched->objectName()) !=
                std::end(kSixControls))
            m_first.insert(watched->objectName(), m_fault(watched));
        return false;
    }

private:
    std::function<QString(QObject*)> m_fault;
    QMap<QString, QString> m_first;
};

// The first paint of each picture after a press shows its placeholder or, where its answer was in
// first, its new picture: never the old one, which would pass for new. At start the window's first
// paint shows the placeholder or the picture already in, never an empty control.
void TestCameraWall::firstPaintsShowThePlaceholderOrTheNewPicture() {
    const QByteArray placeholder = fileBytes(m_folder->file("working.jpg"));
    const auto placeholderOr = [&](const QList<QByteArray>& bodies) {
        return [this, &placeholder, bodies](QObject* watched) {
            const QByteArray name = watched->objectName().toLatin1();
            const int source =
                name == "imgMain"
                    ? 0
                    : int(std::find(std::begin(kShownIn), std::end(kShownIn), name) - std::begin(kShownIn));
            return showsPlaceholder(name.constData(), placeholder) ||
                           shows(name.constData(), decoded(bodies[source], decodedSize(source)))
                       ? QString()
                       : QStringLiteral("neither the placeholder nor the new picture");
        };
    };
    serve(bodiesAt(5));
    {
        const PaintRecorder paints(placeholderOr(bodiesAt(5)));
        start();
        QVERIFY2(paints.firstPaints().isEmpty(),
                 qPrintable(QStringLiteral("at start: ") + paints.firstPaints()));
    }
    QCoreApplication::processEvents(); // the first cycle's pictures painted
    serve(bodiesAt(7));
    const PaintRecorder paints(placeholderOr(bodiesAt(7)));
    refresh();
    QVERIFY2(paints.firstPaints().isEmpty(), qPrintable(paints.firstPaints()));
    verifyShowing(bodiesAt(7));
}

void TestCameraWall::failingSourceKeepsItsLastGoodPictureMarked_data() {
    QTest::addColumn<Answer>("failing");
    QTest::addColumn<QString>("failure"); // what the tooltip says after "since ...: "
    const QByteArray page = "<html><body><h1>Server error</h1></body></html>";
    const QByteArray jpeg = bodiesAt(9)[2];
    // The cause in plain words, then the technical detail on a line of its own.
    QTest::newRow("transfer breaks off")
        << picture(jpeg, Fault::CloseEarly)
        << QStringLiteral(
               "the answer was cut short\n"
               "Cannot fetch http://198.51.100.23/sunset/sunset.jpg: transfer closed with %1 bytes "
               "remaining to read")
               .arg(jpeg.size() - jpeg.size() / 2);
    QTest::newRow("error page with 404")
        << Answer{404, "text/html", page, {}, Fault::None}
        << QStringLiteral("the server said 404 (not found)\n"
                          "http://198.51.100.23/sunset/sunset.jpg answered HTTP status 404");
    QTest::newRow("200 with a page, no picture")
        << Answer{200, "text/html", page, {}, Fault::None}
        << QStringLiteral(
               "the server sent no picture (not a JPEG or GIF picture)\n"
               "http://198.51.100.23/sunset/sunset.jpg sent no picture (not a JPEG or GIF picture)");
    QTest::newRow("200 with a JPEG declaring more than it holds")
        << Answer{200, "image/jpeg", declaringSize(jpeg, 30000, 30000), {}, Fault::None}
        << QStringLiteral(
               "the server sent no picture (the picture is cut short)\n"
               "http://198.51.100.23/sunset/sunset.jpg sent no picture (the picture is cut short)");
    QTest::newRow("200 with a JPEG cut short")
        << Answer{200, "image/jpeg", jpeg.left(jpeg.size() / 2), {}, Fault::None}
        << QStringLiteral(
               "the server sent no picture (the picture is cut short)\n"
               "http://198.51.100.23/sunset/sunset.jpg sent no picture (the picture is cut short)");
}

void TestCameraWall::failingSourceKeepsItsLastGoodPictureMarked() {
    QFETCH(Answer, failing);
    QFETCH(QString, failure);
    const QList<QByteArray> first = bodiesAt(5);
    serve(first);
    start();

    pinCaptureTime(3, QDateTime(QDate(2026, 12, 12), QTime(19, 14, 32)));
    m_services->clock.set(QDateTime(QDate(2026, 12, 12), QTime(19, 20, 5)));
    QList<QByteArray> second = bodiesAt(9);
    serve(second);
    m_server->serve(kUrls[2], failing);
    refresh();

    QVERIFY(m_engine->boxes.isEmpty());
    QVERIFY(!m_engine->programEnded());
    QCOMPARE(fileBytes(capture(3)), first[2]);
    for (int i : {0, 1, 3, 4}) {
        QCOMPARE(fileBytes(capture(i + 1)), second[i]);
        QVERIFY2(shows(kShownIn[i], decoded(second[i], decodedSize(i))), kShownIn[i]);
    }
    QCOMPARE(platform::Screen::MousePointer(), platform::PointerDefault);

    // The thumbnail, and the enlarged view of that camera, say the same.
    const QStringList words{QStringLiteral("NOT CURRENT"), QStringLiteral("since 19:14:32")};
    const QString note = QStringLiteral("Not current, since 19:14:32: ") + failure;
    PictureControl* lv3 = control("imgLV3");
    QCOMPARE(lv3->words(), words);
    QVERIFY2(markProblem(lv3->picture()).isEmpty(), qPrintable(markProblem(lv3->picture())));
    QCOMPARE(lv3->toolTip(), note);
    QCOMPARE(lv3->accessibleDescription(), note);
    click("imgLV3");
    PictureControl* main = control("imgMain");
    QCOMPARE(main->words(), words);
    QVERIFY2(markProblem(main->picture()).isEmpty(), qPrintable(markProblem(main->picture())));
    QCOMPARE(main->toolTip(), note);
    QCOMPARE(main->accessibleDescription(), note);
    QCOMPARE(caption(), QStringLiteral("Rainbow Curve"));
}

void TestCameraWall::notCurrentSaysSinceWhen_data() {
    QTest::addColumn<QDateTime>("captured"); // the capture file's time
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("since");
    const auto at = [](int y, int m, int d, int h, int min, int s) {
        return QDateTime(QDate(y, m, d), QTime(h, min, s));
    };
    QTest::newRow("earlier today: the time to the second")
        << at(2026, 12, 12, 9, 5, 7) << at(2026, 12, 12, 19, 20, 5) << "since 09:05:07";
    QTest::newRow("yesterday: date and minute")
        << at(2026, 12, 11, 17, 42, 9) << at(2026, 12, 12, 19, 20, 5) << "since 11 Dec 2026 17:42";
    QTest::newRow("a minute before midnight, now just after")
        << at(2026, 12, 11, 23, 59, 30) << at(2026, 12, 12, 0, 0, 10) << "since 11 Dec 2026 23:59";
    QTest::newRow("same day and month a year before, one-digit day")
        << at(2025, 12, 5, 8, 3, 59) << at(2026, 12, 5, 9, 0, 0) << "since 5 Dec 2025 08:03";
}

void TestCameraWall::notCurrentSaysSinceWhen() {
    QFETCH(QDateTime, captured);
    QFETCH(QDateTime, now);
    QFETCH(QString, since);
    serve(bodiesAt(5));
    start();
    pinCaptureTime(3, captured);
    m_services->clock.set(now);
    m_server->serve(kUrls[2], Answer{404, "text/html", "<html></html>", {}, Fault::None});
    refresh();

    const QStringList words{QStringLiteral("NOT CURRENT"), since};
    QCOMPARE(control("imgLV3")->words(), words);
    QVERIFY2(markProblem(control("imgLV3")->picture()).isEmpty(),
             qPrintable(markProblem(control("imgLV3")->picture())));
    QCOMPARE(control("imgLV3")->toolTip(),
             QStringLiteral("Not current, %1: the server said 404 (not found)\n"
                            "http://198.51.100.23/sunset/sunset.jpg answered HTTP status 404")
                 .arg(since));
    click("imgLV3");
    QCOMPARE(control("imgMain")->words(), words);
}

void TestCameraWall::everySourceHasItsOwnUnavailablePicture_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("address");
    QTest::newRow("imgLV1") << "imgLV1"
                            << "Camera ONE unavailable"
                            << "http://cams.quendral.example/ec_metros/nevada/quendral/mgm.jpg";
    QTest::newRow("imgLV2") << "imgLV2"
                            << "Camera TWO unavailable"
                            << "http://198.51.100.23/strato/strato.jpg";
    QTest::newRow("imgLV3") << "imgLV3"
                            << "Camera THREE unavailable"
                            << "http://198.51.100.23/sunset/sunset.jpg";
    QTest::newRow("imgLV4") << "imgLV4"
                            << "Camera FOUR unavailable"
                            << "http://cams.quendral.example/ec_metros/nevada/quendral/paris.jpg";
    QTest::newRow("imgWeather") << "imgWeather"
                                << "Weather unavailable"
                                << "http://banner.quendral-weather.example/banner/infobox/US/NV/Quendral.gif";
    QTest::newRow("imgMain shows camera ONE")
        << "imgMain"
        << "Camera ONE unavailable"
        << "http://cams.quendral.example/ec_metros/nevada/quendral/mgm.jpg";
}

void TestCameraWall::everySourceHasItsOwnUnavailablePicture() {
    QFETCH(QString, name);
    QFETCH(QString, words);
    QFETCH(QString, address);
    // The loopback server answers 404 for every address it was given no answer for.
    start();
    PictureControl* shown = control(qPrintable(name));
    QCOMPARE(shown->words(), QStringList{words});
    QVERIFY2(unavailableProblem(shown->picture()).isEmpty(),
             qPrintable(unavailableProblem(shown->picture())));
    const QString note =
        "the server said 404 (not found)\n" + address + QStringLiteral(" answered HTTP status 404");
    QCOMPARE(shown->toolTip(), note);
    QCOMPARE(shown->accessibleDescription(), words + QStringLiteral(": ") + note);
    QVERIFY(m_engine->boxes.isEmpty());
}

void TestCameraWall::noUsablePictureShowsCameraUnavailable() {
    const QList<QByteArray> bodies = bodiesAt(5);
    serve(bodies);
    m_server->serve(kUrls[2], picture(bodies[2], Fault::CloseEarly));
    start();

    PictureControl* lv3 = control("imgLV3");
    QVERIFY(!QFileInfo::exists(capture(3)));
    QCOMPARE(lv3->words(), QStringList{QStringLiteral("Camera THREE unavailable")});
    QVERIFY2(unavailableProblem(lv3->picture()).isEmpty(), qPrintable(unavailableProblem(lv3->picture())));
    QCOMPARE(lv3->toolTip(),
             QStringLiteral("the answer was cut short\n"
                            "Cannot fetch http://198.51.100.23/sunset/sunset.jpg: transfer closed "
                            "with %1 bytes remaining to read")
                 .arg(bodies[2].size() - bodies[2].size() / 2));
    QVERIFY(shows("imgLV1", decoded(bodies[0], decodedSize(0))));
    QVERIFY(control("imgLV1")->words().isEmpty());

    // Capture files gone or spoilt since the cycle: the thumbnail click shows the same, not a failure.
    QFile::remove(capture(2));
    writeFile(capture(4), "not a picture");
    PictureControl* main = control("imgMain");
    const struct {
        const char* thumbnail;
        QString unavailable;
        QString place;
        QString note;
    } clicks[] = {
        {"imgLV2", "Camera TWO unavailable", "Stratosphere Hotel/Casino", "File not found: " + capture(2)},
        {"imgLV4", "Camera FOUR unavailable", "Paris Hotel/Casino",
         "Invalid picture: " + capture(4) + " (not a JPEG or GIF picture)"}};
    for (const auto& row : clicks) {
        click(row.thumbnail);
        QCOMPARE(main->words(), QStringList{row.unavailable});
        QVERIFY2(unavailableProblem(main->picture()).isEmpty(), row.thumbnail);
        QCOMPARE(main->toolTip(), row.note);
        QCOMPARE(caption(), row.place);
    }
    QVERIFY(m_engine->boxes.isEmpty());
    QVERIFY(!m_engine->programEnded());
}

void TestCameraWall::pictureThatCannotBeSavedIsShownWithANote() {
    const QList<QByteArray> bodies = bodiesAt(5);
    serve(bodies);
    for (int source : {2, 5}) // capture files that cannot be written
        QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("capture%1.gif").arg(source)));
    start();

    for (int i : {1, 4}) {
        PictureControl* shown = control(kShownIn[i]);
        QVERIFY2(shows(kShownIn[i], decoded(bodies[i], decodedSize(i))), kShownIn[i]);
        QVERIFY(shown->words().isEmpty());
        const QString note = QStringLiteral("Not saved: cannot write %1: Is a directory").arg(capture(i + 1));
        QCOMPARE(shown->toolTip(), note);
        QVERIFY2(shown->accessibleDescription().startsWith(note + QStringLiteral("; picture from ")),
                 qPrintable(shown->accessibleDescription()));
    }
    QVERIFY(control("imgLV3")->toolTip().isEmpty());
    QVERIFY(m_engine->boxes.isEmpty());

    // With no capture file to load, the thumbnail enlarges the picture fetched.
    PictureControl* main = control("imgMain");
    click("imgLV2");
    QVERIFY(shows("imgMain", decoded(bodies[1], main->shownSize())));
    QCOMPARE(main->toolTip(), control("imgLV2")->toolTip());
    QCOMPARE(caption(), QStringLiteral("Stratosphere Hotel/Casino"));
    click("imgLV3");
    QVERIFY(main->toolTip().isEmpty());
}

void TestCameraWall::refreshPressedDuringACycleRunsRightAfterIt() {
    const QList<QByteArray> atStart = bodiesAt(1), first = bodiesAt(2), second = bodiesAt(3);
    for (int i = 0; i < 5; ++i)
        m_server->serve(
            kUrls[i], {picture(atStart[i]), picture(first[i], Fault::HoldUntilReleased), picture(second[i])});
    start();

    QString shownDuringTheFirst;
    whenAllHeld([&] {
        // However often it is pressed meanwhile, one more cycle follows.
        for (int press = 0; press < 4; ++press)
            click("cmdRefresh");
        // Input acts at once: camera 3 as its capture file holds it now.
        click("imgLV3");
        shownDuringTheFirst = caption();
        QVERIFY(shows("imgMain", decoded(atStart[2], control("imgMain")->shownSize())));
        m_server->release();
    });
    refresh();

    QCOMPARE(shownDuringTheFirst, QStringLiteral("Rainbow Curve"));
    QCOMPARE(sorted(m_server->requests()), sorted(kUrls + kUrls + kUrls));
    // The cycle that followed was a Refresh: camera 1 enlarged again.
    verifyShowing(second);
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
    refresh();

    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!m_form->isLoaded());
    QCOMPARE(m_engine->normalEnds, QList<int>{EXIT_SUCCESS});
    for (int i = 0; i < 5; ++i)
        QCOMPARE(fileBytes(capture(i + 1)), bodies[i]);
    QCOMPARE(platform::Screen::MousePointer(), platform::PointerDefault);
    QTRY_VERIFY(window.isNull()); // deleted once the handlers have returned
    m_server->release();
}

// Camera 1 sends the largest GIF decoded, a second's work; the other four are written by then.
void TestCameraWall::closeWhileAPictureIsDecodedEndsAtOnce() {
    const QList<QByteArray> bodies = bodiesAt(5);
    serve(bodies);
    start();
    QList<QByteArray> next = bodiesAt(6);
    next[0] = feed::encodeLongRunGif(QSize(16384, 16384));
    serve(next);
    QElapsedTimer clock;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        for (int i = 1; i < 5; ++i)
            if (fileBytes(capture(i + 1)) != next[i])
                return;
        poll.stop();
        clock.start();
        click("cmdClose");
    });
    poll.start(1);
    refresh();

    QVERIFY2(clock.isValid(), "the cycle ended before the four small pictures were seen written");
    QVERIFY2(clock.elapsed() < 300, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!m_form->isLoaded());
    QCOMPARE(fileBytes(capture(1)), bodies[0]);
    QCOMPARE(platform::Screen::MousePointer(), platform::PointerDefault);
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
    QVERIFY(shows("imgMain", decoded(replaced, control("imgMain")->shownSize())));
    QVERIFY(!shows(qPrintable(thumbnail), decoded(replaced, decodedSize(source - 1))));
    QCOMPARE(caption(), place);

    const QList<QByteArray> later = bodiesAt(50);
    serve(later);
    refresh();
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

namespace {

// Presses a picture as a keyboard or screen-reader user does.
void press(PictureControl* picture, const QString& input) {
    if (input == QLatin1String("Space"))
        QTest::keyClick(picture, Qt::Key_Space);
    else if (input == QLatin1String("Enter"))
        QTest::keyClick(picture, Qt::Key_Return);
    else if (input == QLatin1String("keypad Enter"))
        QTest::keyClick(picture, Qt::Key_Enter, Qt::KeypadModifier);
    else
        QAccessible::queryAccessibleInterface(picture)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
}

} // namespace

void TestCameraWall::pressedByKeyboardOrScreenReaderAsByClick_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("source");    // the camera enlarged, or 5 for the banner
    QTest::addColumn<QString>("shown"); // what the screen reader names the picture
    const struct {
        const char* name;
        int source;
        const char* shown;
    } pictures[] = {{"imgLV1", 1, "Camera ONE: MGM Grand Hotel/Casino"},
                    {"imgLV2", 2, "Camera TWO: Stratosphere Hotel/Casino"},
                    {"imgLV3", 3, "Camera THREE: Rainbow Curve"},
                    {"imgLV4", 4, "Camera FOUR: Paris Hotel/Casino"},
                    {"imgWeather", 5, "Current Quendral weather banner"}};
    for (const auto& picture : pictures)
        for (const char* input : {"press action", "Space", "Enter", "keypad Enter"})
            QTest::addRow("%s by %s", picture.name, input)
                << picture.name << input << picture.source << picture.shown;
}

void TestCameraWall::pressedByKeyboardOrScreenReaderAsByClick() {
    QFETCH(QString, name);
    QFETCH(QString, input);
    QFETCH(int, source);
    QFETCH(QString, shown);
    serve(bodiesAt(5));
    start();
    PictureControl* pressed = control(qPrintable(name));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(pressed);
    QCOMPARE(accessible->role(), QAccessible::Button);
    QCOMPARE(accessible->text(QAccessible::Name), shown);
    QVERIFY(accessible->actionInterface());
    QCOMPARE(accessible->actionInterface()->actionNames().value(0),
             QAccessibleActionInterface::pressAction());
    const DesktopRecorder& shell = m_services->desktop;
    const QImage before = control("imgMain")->picture();

    if (source == 5) {
        press(pressed, input);
        QCOMPARE(shell.calls.size(), 1);
        QCOMPARE(shell.calls.last().operation, QStringLiteral("open"));
        QCOMPARE(shell.calls.last().file,
                 QStringLiteral("http://www.quendral-weather.example/weather/local/USNV0049"
                                "?x=20&lswe=Quendral%2C+NV&lswa=WeatherLocalUndeclared&whatprefs=&y=12"));
        QVERIFY(control("imgMain")->picture() == before);
        QCOMPARE(caption(), QStringLiteral("MGM Grand Hotel/Casino"));
    } else {
        // The capture file as it is on disk now is enlarged, and named under it and to screen readers.
        const QByteArray replaced = feed::cameraPicture(source % 4 + 1, moment(40));
        writeFile(capture(source), replaced);
        press(pressed, input);
        QVERIFY(shows("imgMain", decoded(replaced, control("imgMain")->shownSize())));
        const QString place = shown.section(QStringLiteral(": "), 1);
        QCOMPARE(caption(), place);
        QCOMPARE(QAccessible::queryAccessibleInterface(control("imgMain"))->text(QAccessible::Name),
                 QStringLiteral("Enlarged camera: ") + place);
        QVERIFY(shell.calls.isEmpty());
    }
    QVERIFY(m_engine->boxes.isEmpty());
}

void TestCameraWall::pressDuringACycleActsAtOnce_data() {
    QTest::addColumn<QString>("input");
    QTest::newRow("Space") << "Space";
    QTest::newRow("press action") << "press action";
}

void TestCameraWall::pressDuringACycleActsAtOnce() {
    QFETCH(QString, input);
    const QList<QByteArray> atStart = bodiesAt(1), during = bodiesAt(2);
    for (int i = 0; i < 5; ++i)
        m_server->serve(kUrls[i], {picture(atStart[i]), picture(during[i], Fault::HoldUntilReleased)});
    start();

    QString shownDuringTheCycle;
    int shellCallsDuringTheCycle = 0;
    whenAllHeld([&] {
        press(control("imgLV3"), input); // camera 3 as its capture file holds it now
        press(control("imgWeather"), input);
        shownDuringTheCycle = caption();
        QVERIFY(shows("imgMain", decoded(atStart[2], control("imgMain")->shownSize())));
        shellCallsDuringTheCycle = int(m_services->desktop.calls.size());
        m_server->release();
    });
    refresh();

    QCOMPARE(shownDuringTheCycle, QStringLiteral("Rainbow Curve"));
    QCOMPARE(shellCallsDuringTheCycle, 1);
    // Camera 3 stays enlarged, and shows its new picture once that is in.
    QCOMPARE(caption(), QStringLiteral("Rainbow Curve"));
    QVERIFY(shows("imgMain", decoded(during[2], control("imgMain")->shownSize())));
    QCOMPARE(m_services->desktop.calls.size(), 1);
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
          wall(*this, services.clock, services.desktop, programFolder, programFolder) {}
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
    QTRY_VERIFY(!host.wall.cycleRunning());
    QCOMPARE(host.wall.CaptureFolder, m_folder->path() + QLatin1Char('/'));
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
    limitEachTransferTo(300);
    serve(second);
    m_server->serve(kUrls[1], picture(second[1], Fault::HoldUntilReleased));
    QElapsedTimer clock;
    clock.start();
    refresh();

    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(fileBytes(capture(2)), first[1]);
    for (int i : {0, 2, 3, 4})
        QVERIFY2(shows(kShownIn[i], decoded(second[i], decodedSize(i))), kShownIn[i]);
    QVERIFY2(control("imgLV2")->toolTip().contains(kUrls[1]), qPrintable(control("imgLV2")->toolTip()));
    QVERIFY(!m_engine->programEnded());
    m_server->release();
}

// One camera server never answers: the other pictures are written and shown long before the cycle's
// deadline, and the silent one is marked when the deadline comes.
void TestCameraWall::eachPictureIsShownAsSoonAsItIsIn() {
    const QList<QByteArray> first = bodiesAt(5), second = bodiesAt(9);
    serve(first);
    start();
    limitEachTransferTo(3000);
    serve(second);
    m_server->serve(kUrls[2], picture(second[2], Fault::HoldUntilReleased));
    QElapsedTimer clock;
    clock.start();
    click("cmdRefresh");
    const auto othersShown = [&] {
        for (int i : {0, 1, 3, 4})
            if (!shows(kShownIn[i], decoded(second[i], decodedSize(i))))
                return false;
        return shows("imgMain", decoded(second[0], decodedSize(0)));
    };
    QTRY_VERIFY_WITH_TIMEOUT(othersShown(), 2500);
    const qint64 shownAfter = clock.elapsed();
    QVERIFY(m_form->cameraWall().cycleRunning());
    QVERIFY2(shownAfter < 1500, qPrintable(QString::number(shownAfter)));
    for (int i : {0, 1, 3, 4})
        QCOMPARE(fileBytes(capture(i + 1)), second[i]);
    QCOMPARE(platform::Screen::MousePointer(), platform::PointerHourglass);

    waitForTheCycle();
    QVERIFY2(clock.elapsed() >= 2900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(control("imgLV3")->words().first(), QStringLiteral("NOT CURRENT"));
    QVERIFY2(control("imgLV3")->toolTip().contains(QStringLiteral("did not finish within 3 s")),
             qPrintable(control("imgLV3")->toolTip()));
    QCOMPARE(fileBytes(capture(3)), first[2]);
    QCOMPARE(platform::Screen::MousePointer(), platform::PointerDefault);
    m_server->release();
}

// What a server said identifies its picture goes back with the next request; its 304 leaves the
// picture shown and the capture file as they are, and nothing is decoded.
void TestCameraWall::notModifiedKeepsPictureAndCaptureFile() {
    const QList<QByteArray> bodies = bodiesAt(5);
    serve(bodies);
    const QByteArray etag = "\"mgm-0505\"", lastModified = "Sat, 12 Dec 2026 17:30:05 GMT";
    m_server->serveValidators(kUrls[0], etag, lastModified);
    start();
    QVERIFY(shows("imgLV1", decoded(bodies[0], decodedSize(0))));

    // Were anything read or decoded again, this would show.
    const QByteArray other = feed::cameraPicture(3, moment(40));
    writeFile(capture(1), other);
    const QDateTime written = QFileInfo(capture(1)).lastModified();
    m_server->serve(kUrls[0], picture(feed::cameraPicture(1, moment(41)))); // never sent: 304 first
    refresh();

    const QMap<QByteArray, QByteArray> asked = m_server->headersOf(kUrls[0]);
    QCOMPARE(asked.value("if-none-match"), etag);
    QCOMPARE(asked.value("if-modified-since"), lastModified);
    QCOMPARE(asked.value("cache-control"), QByteArray("no-cache"));
    QVERIFY(shows("imgLV1", decoded(bodies[0], decodedSize(0))));
    QVERIFY(shows("imgMain", decoded(bodies[0], decodedSize(0))));
    QVERIFY(control("imgLV1")->words().isEmpty());
    QVERIFY(control("imgLV1")->toolTip().isEmpty());
    QCOMPARE(fileBytes(capture(1)), other);
    QCOMPARE(QFileInfo(capture(1)).lastModified(), written);
    QCOMPARE(m_form->cameraWall().ImageData(1), bodies[0]);
    // The other sources sent no validators: they were fetched and shown afresh.
    QVERIFY(!m_server->headersOf(kUrls[1]).contains("if-none-match"));
}

// A server without validators that sends the picture the capture file holds changes nothing on disk.
void TestCameraWall::sameBytesAreNoChange() {
    const QList<QByteArray> bodies = bodiesAt(5);
    serve(bodies);
    start();
    const QDateTime longAgo(QDate(2026, 12, 1), QTime(8, 0));
    pinCaptureTime(2, longAgo);
    QList<QByteArray> next = bodiesAt(9);
    next[1] = bodies[1];
    serve(next);
    refresh();
    QCOMPARE(QFileInfo(capture(2)).lastModified(), longAgo);
    QCOMPARE(fileBytes(capture(2)), bodies[1]);
    QVERIFY(shows("imgLV2", decoded(bodies[1], decodedSize(1))));
    QVERIFY(control("imgLV2")->words().isEmpty());
    QVERIFY(QFileInfo(capture(3)).lastModified() > longAgo);
}

// Each picture says when it was made: as its server says, or else when it was fetched; for a screen
// reader, how long ago too. One a server keeps sending for more than an hour says since when.
void TestCameraWall::everyPictureTellsItsAge() {
    m_services->clock.set(QDateTime(QDate(2026, 12, 12), QTime(9, 40)));
    serve(bodiesAt(5));
    m_server->serveValidators(kUrls[0], "\"mgm-0930\"", "Sat, 12 Dec 2026 17:30:00 GMT"); // 09:30 here
    start();
    QCOMPARE(control("imgLV1")->ageMark(), QStringLiteral("09:30"));
    QCOMPARE(control("imgMain")->ageMark(), QStringLiteral("09:30"));
    QCOMPARE(control("imgLV1")->accessibleDescription(),
             QStringLiteral("picture from 09:30, 10 minutes ago"));
    QCOMPARE(control("imgLV1")->accessibleName(), QStringLiteral("Camera ONE: MGM Grand Hotel/Casino"));
    for (const char* name : {"imgLV2", "imgLV3", "imgLV4", "imgWeather"}) {
        QCOMPARE(control(name)->ageMark(), QStringLiteral("09:40"));
        QCOMPARE(control(name)->accessibleDescription(), QStringLiteral("picture from 09:40, just now"));
    }

    // The next morning: camera 1's server still has its picture of yesterday; camera 2 sends a new
    // one; camera 3 fails and shows its band instead of an age.
    m_services->clock.set(QDateTime(QDate(2026, 12, 13), QTime(8, 5)));
    QList<QByteArray> next = bodiesAt(9);
    serve(next);
    m_server->serve(kUrls[2], Answer{503, "text/html", "busy", {}, {}});
    refresh();
    QCOMPARE(control("imgLV1")->ageMark(), QStringLiteral("unchanged since 12 Dec 09:30"));
    QCOMPARE(control("imgLV1")->accessibleDescription(),
             QStringLiteral("picture from 12 Dec 09:30, 22 hours ago"));
    QCOMPARE(control("imgLV2")->ageMark(), QStringLiteral("08:05"));
    QCOMPARE(control("imgLV3")->words().first(), QStringLiteral("NOT CURRENT"));
    QVERIFY(control("imgLV3")->ageMark().isEmpty());

    // The enlarged view tells the age of the camera it shows.
    click("imgLV2");
    QCOMPARE(control("imgMain")->ageMark(), QStringLiteral("08:05"));
    QCOMPARE(control("imgMain")->accessibleDescription(), QStringLiteral("picture from 08:05, just now"));
    click("imgLV3");
    QVERIFY(control("imgMain")->ageMark().isEmpty());
}

// A refresh that nobody asked for keeps every picture in sight until its new one is in, and the
// arrow pointer with it, since the user may be busy with the window.
void TestCameraWall::timedRefreshKeepsEveryPictureInSight() {
    const QList<QByteArray> bodies = bodiesAt(5), next = bodiesAt(7);
    serve(bodies);
    start();
    for (int i = 0; i < 5; ++i)
        m_server->serve(kUrls[i], picture(next[i], Fault::HoldUntilReleased));
    bool keptWhileHeld = false;
    int pointerWhileHeld = -1;
    whenAllHeld([&] {
        keptWhileHeld = true;
        for (int i = 0; i < 5; ++i)
            keptWhileHeld = keptWhileHeld && shows(kShownIn[i], decoded(bodies[i], decodedSize(i)));
        pointerWhileHeld = platform::Screen::MousePointer();
        m_server->release();
    });
    m_form->cameraWall().refreshQuietly();
    waitForTheCycle();
    QVERIFY(keptWhileHeld);
    QCOMPARE(pointerWhileHeld, platform::PointerArrowHourglass);
    verifyShowing(next);
    QCOMPARE(platform::Screen::MousePointer(), platform::PointerDefault);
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
    refresh();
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

void TestCameraWall::largeCameraPictureIsShown() {
    QList<QByteArray> bodies = bodiesAt(5);
    bodies[0] = feed::cameraPicture(1, moment(5), QSize(8000, 6000));
    serve(bodies);
    start();
    QCOMPARE(fileBytes(capture(1)), bodies[0]);
    for (const char* name : {"imgLV1", "imgMain"}) {
        QVERIFY2(control(name)->toolTip().isEmpty(), qPrintable(control(name)->toolTip()));
        QCOMPARE(control(name)->picture().size(), control(name)->shownSize());
        QVERIFY(shows(name, decoded(bodies[0], decodedSize(0))));
    }
    // The enlarged view of a thumbnail's capture file is as small as its control too.
    click("imgLV1");
    QVERIFY(shows("imgMain", decoded(bodies[0], control("imgMain")->shownSize())));
    QVERIFY(control("imgMain")->toolTip().isEmpty());
}

void TestCameraWall::windowStaysAliveWhilePicturesAreDecodedAndWritten() {
    QList<QByteArray> bodies = bodiesAt(5);
    serve(bodies);
    start();
    bodies[0] = feed::cameraPicture(1, moment(7), QSize(8000, 6000));
    serve(bodies);
    // The time the large picture takes to decode here, the best of two.
    qint64 decodeMs = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 2; ++run) {
        QElapsedTimer decoding;
        decoding.start();
        QVERIFY(!decoded(bodies[0], decodedSize(0)).isNull());
        decodeMs = std::min(decodeMs, decoding.elapsed());
    }
    // The longest time the event loop went without running a timer due every millisecond, over a
    // cycle that decodes and writes the large picture; the best of three cycles, so that a moment
    // the machine gave to other programs is not taken for the program's own.
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QElapsedTimer sinceTick;
    qint64 longestMs = 0;
    connect(&ticks, &QTimer::timeout, this, [&] { longestMs = std::max(longestMs, sinceTick.restart()); });
    ticks.start();
    qint64 bestMs = std::numeric_limits<qint64>::max();
    for (int cycle = 0; cycle < 3; ++cycle) {
        longestMs = 0;
        sinceTick.start();
        refresh();
        bestMs = std::min(bestMs, std::max(longestMs, sinceTick.elapsed()));
    }
    QVERIFY2(bestMs < decodeMs / 2, qPrintable(QStringLiteral("the event loop stood still for %1 ms; "
                                                              "the large picture decodes in %2 ms")
                                                   .arg(bestMs)
                                                   .arg(decodeMs)));
    verifyShowing(bodies);
}

// An animated banner plays its frames over and over and says so to a screen reader; a server that
// answers that nothing changed leaves it playing where it is.
void TestCameraWall::animatedBannerPlaysOnThroughNotModified() {
    const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue};
    QList<QImage> frames;
    for (const QColor& colour : colours) {
        QImage frame(160, 40, QImage::Format_RGB32);
        frame.fill(colour);
        frames << frame;
    }
    QList<QByteArray> bodies = bodiesAt(5);
    bodies[4] = animatedGif(frames, {10, 10, 300}); // the blue frame long enough for a refresh
    serve(bodies);
    m_server->serveValidators(kUrls[4], "\"banner\"", "Sat, 12 Dec 2026 17:30:05 GMT");
    start();

    PictureControl* banner = control("imgWeather");
    // The frame shown, by the colour at its centre.
    const auto frameShown = [banner, &colours] {
        const QColor centre = banner->picture().pixelColor(banner->picture().rect().center());
        for (qsizetype n = 0; n < colours.size(); ++n)
            if (centre == colours[n])
                return int(n);
        return -1;
    };
    QCOMPARE(banner->picture().size(), banner->shownSize());
    for (int n : {1, 2, 0, 1, 2})
        QTRY_COMPARE_WITH_TIMEOUT(frameShown(), n, 5000);
    QVERIFY2(banner->accessibleDescription().endsWith(QStringLiteral(", animated")),
             qPrintable(banner->accessibleDescription()));
    QVERIFY(!control("imgLV1")->accessibleDescription().contains(QStringLiteral("animated")));

    const auto playing = banner->animation();
    QVERIFY(playing);
    m_form->cameraWall().refreshQuietly();
    waitForTheCycle();
    QCOMPARE(m_server->headersOf(kUrls[4]).value("if-none-match"), QByteArray("\"banner\""));
    QCOMPARE(banner->animation(), playing);
    QCOMPARE(frameShown(), 2);
    QVERIFY2(banner->accessibleDescription().endsWith(QStringLiteral(", animated")),
             qPrintable(banner->accessibleDescription()));
    QTRY_COMPARE_WITH_TIMEOUT(frameShown(), 0, 5000);
    QCOMPARE(fileBytes(capture(5)), bodies[4]);
}

int main(int argc, char** argv) {
    // Capture times and "now" are local: a zone away from UTC, whatever the machine's own settings.
    qputenv("TZ", "America/Los_Angeles");
    tzset();
    QApplication app(argc, argv);
    TestCameraWall test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_camerawall.moc"
