// The program icon at every size a desktop asks for, the About box's icon at the pixel density of its
// screen, and the icon pictures in the source tree as the generator draws them. Runs with two
// offscreen screens: the primary of pixel ratio 2, a second of ratio 1 (twoscreens.json).
#include "enginerecorder.h"
#include "fakelauncher.h"
#include "fakeregistry.h"

#include "about/frmabout.h"
#include "platform/forms/app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace platform;

namespace {

const int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The picture drawn for size: from the windows' own 16-colour icon at 16 and 32 px, from the
// full-colour pictures otherwise.
QImage drawnPicture(int size) {
    if (size == 16 || size == 32) {
        QImageReader reader(QStringLiteral(":/quendral/quendral.ico"));
        for (int i = 0; i < reader.imageCount(); ++i) {
            reader.jumpToImage(i);
            const QImage image = reader.read();
            if (image.width() == size)
                return image.convertToFormat(QImage::Format_ARGB32);
        }
        return {};
    }
    return QImage(QStringLiteral(":/quendral/icons/quendral-zedi-%1.png").arg(size))
        .convertToFormat(QImage::Format_ARGB32);
}

QImage physicalPixels(const QPixmap& pixmap) {
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    image.setDevicePixelRatio(1);
    return image;
}

QString pngName(int size) {
    return QStringLiteral("icons/quendral-zedi-%1.png").arg(size);
}

} // namespace

class TestIcon : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void programIconAtEverySize_data();
    void programIconAtEverySize();
    void windowIconHasEverySize();
    void aboutIconAtTheScreensDensity();
    void generatorDrawsTheSourceTreesPictures();
};

void TestIcon::initTestCase() {
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
}

void TestIcon::programIconAtEverySize_data() {
    QTest::addColumn<int>("size");
    for (int size : kSizes)
        QTest::addRow("%d px", size) << size;
}

void TestIcon::programIconAtEverySize() {
    QFETCH(int, size);
    const QImage expected = drawnPicture(size);
    QCOMPARE(expected.size(), QSize(size, size));
    QVERIFY(App::icon().availableSizes().contains(QSize(size, size)));
    // Drawn for this size, not another size scaled.
    QCOMPARE(physicalPixels(App::icon().pixmap(QSize(size, size), 1.0)), expected);
}

void TestIcon::windowIconHasEverySize() {
    EngineRecorder engine;
    FakeLauncher launcher;
    FakeRegistry registry;
    about::frmAbout form(engine.engine, launcher, registry);
    form.Show();
    const QList<QSize> sizes = form.window()->windowIcon().availableSizes();
    for (int size : kSizes)
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
}

void TestIcon::aboutIconAtTheScreensDensity() {
    EngineRecorder engine;
    FakeLauncher launcher;
    FakeRegistry registry;
    about::frmAbout form(engine.engine, launcher, registry);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window()));
    auto* picIcon = form.control<QLabel>(QStringLiteral("picIcon"));
    QVERIFY(picIcon);

    // On the dense primary screen: the 64 px picture, shown pixel for pixel in 32 x 32 logical pixels.
    QCOMPARE(picIcon->pixmap().devicePixelRatio(), 2.0);
    QCOMPARE(physicalPixels(picIcon->pixmap()), drawnPicture(64));
    const QImage shown = picIcon->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown.size(), QSize(72, 72));
    QCOMPARE(physicalPixels(QPixmap::fromImage(shown.copy(0, 0, 64, 64))), drawnPicture(64));

    // Moved to the plain screen, and back.
    form.window()->windowHandle()->setScreen(QGuiApplication::screens().at(1));
    QCOMPARE(picIcon->pixmap().devicePixelRatio(), 1.0);
    QCOMPARE(physicalPixels(picIcon->pixmap()), drawnPicture(32));
    form.window()->windowHandle()->setScreen(QGuiApplication::screens().at(0));
    QCOMPARE(physicalPixels(picIcon->pixmap()), drawnPicture(64));
}

void TestIcon::generatorDrawsTheSourceTreesPictures() {
    QTemporaryDir drawn;
    QVERIFY(drawn.isValid());
    QProcess generator;
    generator.start(qEnvironmentVariable("QUENDRAL_MAKEASSETS"), {drawn.path()});
    QVERIFY(generator.waitForFinished(60000));
    QCOMPARE(generator.exitCode(), 0);
    const QDir source(qEnvironmentVariable("QUENDRAL_ASSETS"));
    QStringList names = {QStringLiteral("quendral.ico"), QStringLiteral("icons/quendral-zedi.svg")};
    for (int size : kSizes)
        names << pngName(size);
    for (const QString& name : names) {
        QFile made(QDir(drawn.path()).filePath(name));
        QFile kept(source.filePath(name));
        QVERIFY2(made.open(QIODevice::ReadOnly), qPrintable(name));
        QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(name));
        QVERIFY2(made.readAll() == kept.readAll(), qPrintable(name));
    }
    for (int size : kSizes)
        QCOMPARE(QImage(source.filePath(pngName(size))).size(), QSize(size, size));
}

QTEST_MAIN(TestIcon)
#include "tst_icon.moc"
