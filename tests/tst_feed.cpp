// The local feed's pictures: the GIF encoder read back by the picture decoder, and the answers for
// the five picture addresses and the forecast page.
#include "feed/feedpictures.h"
#include "feed/gifwriter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QTest>

namespace {
QByteArray formatOf(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer);
}
} // namespace

class TestFeed : public QObject {
    Q_OBJECT
private slots:
    void gifReadsBackPixelForPixel_data();
    void gifReadsBackPixelForPixel();
    void answers_data();
    void answers();
};

void TestFeed::gifReadsBackPixelForPixel_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("colours");
    QTest::newRow("one pixel") << QSize(1, 1) << 1;
    QTest::newRow("odd size, codes across many clears and blocks") << QSize(257, 63) << 200;
    QTest::newRow("more colours than the table holds") << QSize(64, 64) << 4096;
}

void TestFeed::gifReadsBackPixelForPixel() {
    QFETCH(QSize, size);
    QFETCH(int, colours);
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int n = (x * 31 + y * 17) % colours;
            picture.setPixel(x, y, qRgb(n * 7 % 256, n / 16 * 16 % 256, n % 16 * 16));
        }
    const QByteArray gif = feed::encodeGif(picture);
    QCOMPARE(formatOf(gif), QByteArray("gif"));
    const QImage expected =
        picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither)
            .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(QImage::fromData(gif).convertToFormat(QImage::Format_RGB32), expected);
}

void TestFeed::answers_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("format");
    const QString cams = QStringLiteral("http://cams.quendral.example/ec_metros/nevada/quendral/");
    QTest::newRow("camera 1") << cams + "mgm.jpg" << 200 << QByteArray("jpeg");
    QTest::newRow("camera 2") << "http://198.51.100.23/strato/strato.jpg" << 200 << QByteArray("jpeg");
    QTest::newRow("camera 3") << "http://198.51.100.23/sunset/sunset.jpg" << 200 << QByteArray("jpeg");
    QTest::newRow("camera 4") << cams + "paris.jpg" << 200 << QByteArray("jpeg");
    QTest::newRow("banner") << "http://banner.quendral-weather.example/banner/infobox/US/NV/Quendral.gif"
                            << 200 << QByteArray("gif");
    QTest::newRow("forecast page")
        << "http://www.quendral-weather.example/weather/local/USNV0049?x=20&lswe=Quendral%2C+NV"
           "&lswa=WeatherLocalUndeclared&whatprefs=&y=12"
        << 200 << QByteArray();
    QTest::newRow("anything else") << cams + "other.jpg" << 404 << QByteArray();
}

void TestFeed::answers() {
    QFETCH(QString, url);
    QFETCH(int, status);
    QFETCH(QByteArray, format);
    const QDateTime now(QDate(2026, 12, 12), QTime(17, 30, 0));
    const feed::FeedAnswer answer = feed::answerFor(url, now);
    QCOMPARE(answer.status, status);
    QVERIFY(!answer.body.isEmpty());
    QCOMPARE(formatOf(answer.body), format);
    if (!format.isEmpty()) // live-looking: a minute later the picture is another
        QVERIFY(feed::answerFor(url, now.addSecs(60)).body != answer.body);
}

QTEST_MAIN(TestFeed)
#include "tst_feed.moc"
