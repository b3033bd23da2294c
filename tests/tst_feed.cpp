// The local feed: the GIF encoder read back by the picture decoder, the answers for the five picture
// addresses and the forecast page, and the server that gives them, with its large picture and its
// sources that never answer.
#include "camera/camerasources.h"
#include "feed/feedpictures.h"
#include "feed/feedserver.h"
#include "feed/gifwriter.h"

#include <httplib.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QLocale>
#include <QTest>

namespace {
// QImageReader::imageFormat guesses the format from the bytes alone and gives an empty array for
// data it cannot read, which is what the rows with no picture expect.
QByteArray formatOf(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer);
}

// Reads the size from the picture's header without decoding the whole picture; data that is not a
// picture gives an invalid size.
QSize sizeOf(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

// Asks the server for an address as a program does through its proxy.
httplib::Result get(const feed::FeedServer& server, const char* address, const httplib::Headers& headers = {},
                    int timeoutMs = 10000) {
    // Each call opens its own client to the server's loopback port, so no connection is reused
    // between requests.
    httplib::Client client("127.0.0.1", server.port());
    // The read timeout bounds how long a request to a silent source waits before it returns with
    // no result.
    client.set_read_timeout(std::chrono::milliseconds(timeoutMs));
    return client.Get(address, headers);
}

// Source 1..5's picture; an empty body when no answer came within timeoutMs.
QByteArray fetch(const feed::FeedServer& server, int source, int timeoutMs = 10000) {
    const httplib::Result result = get(server, camera::source(source).address, {}, timeoutMs);
    // No connection, a timeout and any status other than 200 all give the same empty array.
    if (!result || result->status != 200)
        return {};
    return QByteArray::fromStdString(result->body);
}
} // namespace

class TestFeed : public QObject {
    Q_OBJECT
private slots:
    void gifReadsBackPixelForPixel_data();
    void gifReadsBackPixelForPixel();
    void answers_data();
    void answers();
    void cameraPictureAtAnySize_data();
    void cameraPictureAtAnySize();
    void largePictureOnlyForItsCamera();
    void silentSourcesDoNotStarveTheOthers();
    void conditionalRequests_data();
    void conditionalRequests();
    void changingPicturesDifferFromTheOneBefore();
    void countsRequestsForEachAddress();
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
    // Each pixel's colour depends only on n, so a picture has at most as many colours as the row
    // gives: one black picture for 1, and for 4096 far more than a GIF colour table of 256 can
    // hold.
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int n = (x * 31 + y * 17) % colours;
            picture.setPixel(x, y, qRgb(n * 7 % 256, n / 16 * 16 % 256, n % 16 * 16));
        }
    const QByteArray gif = feed::encodeGif(picture);
    QCOMPARE(formatOf(gif), QByteArray("gif"));
    // The expected picture is Qt's own reduction to 256 indexed colours without dithering, so the
    // decoded GIF must match that reduction pixel for pixel.
    const QImage expected =
        picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither)
            .convertToFormat(QImage::Format_RGB32);
    // Both sides are brought to RGB32, because QImage comparison also compares formats.
    QCOMPARE(QImage::fromData(gif).convertToFormat(QImage::Format_RGB32), expected);
}

// Each row is a full address; an unknown picture on a known camera host gets 404.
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
    // answerFor is called directly with a fixed instant, so these rows need no running server.
    const feed::FeedAnswer answer = feed::answerFor(url, now);
    QCOMPARE(answer.status, status);
    // Every answer, the 404 included, carries a body; the forecast page and the 404 body are not
    // pictures, so their format reads as empty.
    QVERIFY(!answer.body.isEmpty());
    QCOMPARE(formatOf(answer.body), format);
    if (!format.isEmpty()) // live-looking: a minute later the picture is another
        QVERIFY(feed::answerFor(url, now.addSecs(60)).body != answer.body);
}

void TestFeed::cameraPictureAtAnySize_data() {
    QTest::addColumn<int>("camera");
    QTest::addColumn<QSize>("size");
    QTest::newRow("a thumbnail's size") << 1 << QSize(160, 120);
    QTest::newRow("the live size") << 3 << QSize(320, 240);
    QTest::newRow("far larger than any control") << 4 << QSize(8000, 6000);
}

void TestFeed::cameraPictureAtAnySize() {
    QFETCH(int, camera);
    QFETCH(QSize, size);
    // The picture is drawn at the size asked for, here up to 8000 by 6000, and must come back as a
    // JPEG of exactly that size.
    const QByteArray picture =
        feed::cameraPicture(camera, QDateTime(QDate(2026, 12, 12), QTime(17, 30, 0)), size);
    QCOMPARE(formatOf(picture), QByteArray("jpeg"));
    QCOMPARE(sizeOf(picture), size);
}

void TestFeed::largePictureOnlyForItsCamera() {
    feed::FeedServer server;
    // The large picture is set before start and applies to source 2 only.
    server.serveLargePicture(2, QSize(960, 720));
    QVERIFY(server.start());
    const QByteArray large = fetch(server, 2);
    QCOMPARE(sizeOf(large), QSize(960, 720));
    QCOMPARE(fetch(server, 2), large); // drawn once, not for each request
    // The other cameras keep the 320 by 240 live size, and source 5 stays the GIF banner.
    QCOMPARE(sizeOf(fetch(server, 1)), QSize(320, 240));
    QCOMPARE(sizeOf(fetch(server, 3)), QSize(320, 240));
    QCOMPARE(formatOf(fetch(server, 5)), QByteArray("gif"));
}

void TestFeed::silentSourcesDoNotStarveTheOthers() {
    // Distance.silent lists the sources whose requests get no answer at all.
    feed::FeedServer::Distance distance;
    distance.silent << 3;
    feed::FeedServer server(distance);
    QVERIFY(server.start());
    // Each request given up on keeps its connection's thread waiting until the server stops.
    for (int request = 0; request < 20; ++request)
        QVERIFY(fetch(server, 3, 50).isEmpty());
    // Sources 1 and 5 must still answer within the default ten seconds while those connections
    // wait.
    QCOMPARE(formatOf(fetch(server, 1)), QByteArray("jpeg"));
    QCOMPARE(formatOf(fetch(server, 5)), QByteArray("gif"));
}

void TestFeed::conditionalRequests_data() {
    // In the headers, ETAG and DATE stand for what the first answer sent, BEFORE for a day earlier.
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<int>("status");
    QTest::newRow("nothing sent back") << QStringList() << 200;
    QTest::newRow("its ETag") << QStringList{"If-None-Match", "ETAG"} << 304;
    // A weak W/ form of the same tag, found in a list, matches too.
    QTest::newRow("its ETag, weak, among others") << QStringList{"If-None-Match", "\"other\", W/ETAG"} << 304;
    QTest::newRow("any ETag") << QStringList{"If-None-Match", "*"} << 304;
    QTest::newRow("another ETag") << QStringList{"If-None-Match", "\"other\""} << 200;
    // Once If-None-Match is sent, a tag that does not match gives 200, even though the date on its
    // own would give 304.
    QTest::newRow("another ETag outweighs its date")
        << QStringList{"If-None-Match", "\"other\"", "If-Modified-Since", "DATE"} << 200;
    QTest::newRow("its date") << QStringList{"If-Modified-Since", "DATE"} << 304;
    // A date earlier than the picture's Last-Modified means the client's copy is older, so the
    // full picture comes back.
    QTest::newRow("a day before its date") << QStringList{"If-Modified-Since", "BEFORE"} << 200;
}

void TestFeed::conditionalRequests() {
    QFETCH(QStringList, headers);
    QFETCH(int, status);
    feed::FeedServer server;
    // Frozen pictures keep the same picture between the two requests, so its ETag and date still
    // hold for the second.
    server.setPictures(feed::FeedServer::Pictures::Frozen);
    QVERIFY(server.start());
    const char* address = camera::source(1).address;
    const httplib::Result first = get(server, address);
    QVERIFY(first && first->status == 200);
    const std::string etag = first->get_header_value("ETag");
    const std::string date = first->get_header_value("Last-Modified");
    // The ETag must be a quoted strong tag, not a weak or empty one.
    QVERIFY(etag.size() > 2 && etag.front() == '"' && etag.back() == '"');
    const QString httpDate = QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'");
    // The Last-Modified value must parse in the HTTP date form with C-locale day and month names,
    // because BEFORE is built from it.
    const QDateTime made = QLocale::c().toDateTime(QString::fromStdString(date), httpDate);
    QVERIFY2(made.isValid(), date.c_str());
    httplib::Headers sent;
    // The row's list is read in pairs of header name and value; a trailing odd entry is ignored.
    for (qsizetype i = 0; i + 1 < headers.size(); i += 2) {
        QString value = headers[i + 1];
        value.replace(QLatin1String("ETAG"), QString::fromStdString(etag));
        value.replace(QLatin1String("BEFORE"), QLocale::c().toString(made.addDays(-1), httpDate));
        value.replace(QLatin1String("DATE"), QString::fromStdString(date));
        sent.emplace(headers[i].toStdString(), value.toStdString());
    }
    const httplib::Result answer = get(server, address, sent);
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    // The ETag is sent again with a 304, just as with a 200.
    QCOMPARE(answer->get_header_value("ETag"), etag);
    // A 304 has an empty body, while a 200 repeats the first picture byte for byte.
    QCOMPARE(answer->body, status == 304 ? std::string() : first->body);
}

void TestFeed::changingPicturesDifferFromTheOneBefore() {
    feed::FeedServer server;
    // Changing pictures give each request a new picture, so sending back the last answer's ETag
    // and date must never earn a 304.
    server.setPictures(feed::FeedServer::Pictures::Changing);
    server.serveLargePicture(2, QSize(640, 480));
    QVERIFY(server.start());
    // The large picture is still served at its own size while the pictures change.
    QCOMPARE(sizeOf(fetch(server, 2)), QSize(640, 480));
    for (int source = 1; source <= camera::SourceCount; ++source) {
        httplib::Headers sent;
        std::string lastBody;
        for (int request = 0; request < 3; ++request) {
            const httplib::Result answer = get(server, camera::source(source).address, sent);
            QVERIFY(answer);
            QCOMPARE(answer->status, 200);
            QVERIFY(answer->body != lastBody);
            lastBody = answer->body;
            // The next request sends back this answer's validators, so a 200 with a different body
            // shows that the picture really changed.
            sent = {{"If-None-Match", answer->get_header_value("ETag")},
                    {"If-Modified-Since", answer->get_header_value("Last-Modified")}};
        }
    }
}

void TestFeed::countsRequestsForEachAddress() {
    feed::FeedServer::Distance distance;
    distance.silent << 3;
    feed::FeedServer server(distance);
    // Frozen pictures keep the ETag from the first request valid for the second.
    server.setPictures(feed::FeedServer::Pictures::Frozen);
    QVERIFY(server.start());
    const httplib::Result first = get(server, camera::source(1).address);
    QVERIFY(first);
    // The second request to source 1 sends back its ETag and must get 304.
    QCOMPARE(
        get(server, camera::source(1).address, {{"If-None-Match", first->get_header_value("ETag")}})->status,
        304);
    QVERIFY(fetch(server, 3, 50).isEmpty()); // counted as it comes in, answered or not
    QCOMPARE(fetch(server, 5).isEmpty(), false);
    // Each line gives a request count, then a second count that is 1 only for source 1, whose
    // second request got the 304, and then the address.
    const httplib::Result counts = get(server, feed::kCountsAddress);
    QVERIFY(counts && counts->status == 200);
    QCOMPARE(QString::fromStdString(counts->body),
             QStringLiteral("1 0 %1\n1 0 %2\n2 1 %3\n") // in the order of the addresses
                 .arg(QLatin1String(camera::source(3).address), QLatin1String(camera::source(5).address),
                      QLatin1String(camera::source(1).address)));
}

QTEST_MAIN(TestFeed)
#include "tst_feed.moc"
