// The HTTP client control against a loopback proxy with canned answers, good and bad.
#include "loopbackserver.h"

#include "feed/feedpictures.h"
#include "platform/net/inet.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using platform::Inet;
using Fault = LoopbackServer::Fault;

namespace {
const QString kUrl = QStringLiteral("http://cams.quendral.example/ec_metros/nevada/quendral/mgm.jpg");
const QString kMoved = QStringLiteral("http://cams.quendral.example/moved/mgm.jpg");
const QDateTime kMoment(QDate(2026, 12, 12), QTime(17, 30, 5));

enum class Setup { Answer, Redirect, RedirectLoop, RedirectToHttps, RefusedProxy };
} // namespace

Q_DECLARE_METATYPE(LoopbackServer::Answer)

// Starts the transfer and waits, with events handled, until the control reports its end.
int fetch(Inet& inet, const QString& url, int waitMs = 10000) {
    QSignalSpy ended(&inet, &Inet::stateChanged);
    inet.execute(url);
    if (!ended.wait(waitMs) || ended.size() != 1)
        return -1;
    return ended.first().first().toInt();
}

class TestInet : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void stalledServerTimesOutWhileTheLoopRuns();
    void fiveTransfersRunAtOnce();
    void requestsAskForAFreshAnswer();
    void cancelledTransferReportsNothing();
};

void TestInet::answers_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<LoopbackServer::Answer>("answer");
    QTest::addColumn<int>("expectedStatus"); // 0: the transfer must fail
    QTest::addColumn<QString>("expectedError");

    const QByteArray jpeg = feed::cameraPicture(1, kMoment);
    const QByteArray gif = feed::weatherBanner(kMoment);
    const QByteArray page = "<html><body><h1>Not here</h1></body></html>";
    const QByteArray big(150000, 'x');
    using A = LoopbackServer::Answer;

    QTest::newRow("200 JPEG") << Setup::Answer << A{200, "image/jpeg", jpeg, {}, Fault::None} << 200
                              << QString();
    QTest::newRow("200 GIF") << Setup::Answer << A{200, "image/gif", gif, {}, Fault::None} << 200
                             << QString();
    QTest::newRow("404 with HTML, body returned")
        << Setup::Answer << A{404, "text/html", page, {}, Fault::None} << 404 << QString();
    QTest::newRow("empty body") << Setup::Answer << A{200, "image/jpeg", {}, {}, Fault::None} << 200
                                << QString();
    QTest::newRow("chunked body") << Setup::Answer << A{200, "image/jpeg", jpeg, {}, Fault::Chunked} << 200
                                  << QString();
    QTest::newRow("truncated JPEG, connection closed early")
        << Setup::Answer << A{200, "image/jpeg", jpeg, {}, Fault::CloseEarly} << 0 << QString();
    QTest::newRow("body over the cap, length announced")
        << Setup::Answer << A{200, "image/jpeg", big, {}, Fault::None} << 0
        << QStringLiteral("larger than 100000 bytes");
    QTest::newRow("body over the cap, chunked")
        << Setup::Answer << A{200, "image/jpeg", big, {}, Fault::Chunked} << 0
        << QStringLiteral("larger than 100000 bytes");
    QTest::newRow("redirect followed")
        << Setup::Redirect << A{200, "image/jpeg", jpeg, {}, Fault::None} << 200 << QString();
    QTest::newRow("redirect loop") << Setup::RedirectLoop << A{} << 0 << QStringLiteral("redirect");
    // https would bypass http_proxy and go to the network directly: it is never followed.
    QTest::newRow("redirect to https refused")
        << Setup::RedirectToHttps << A{} << 0 << QStringLiteral("https");
    QTest::newRow("refused port") << Setup::RefusedProxy << A{} << 0 << QString();
}

void TestInet::answers() {
    QFETCH(Setup, setup);
    QFETCH(LoopbackServer::Answer, answer);
    QFETCH(int, expectedStatus);
    QFETCH(QString, expectedError);

    LoopbackServer server;
    switch (setup) {
    case Setup::Answer:
        server.serve(kUrl, answer);
        break;
    case Setup::Redirect:
        server.serve(kUrl, LoopbackServer::Answer{302, "text/html", "moved", kMoved.toLatin1(), Fault::None});
        server.serve(kMoved, answer);
        break;
    case Setup::RedirectLoop:
        server.serve(kUrl, LoopbackServer::Answer{302, "text/html", "moved", kUrl.toLatin1(), Fault::None});
        break;
    case Setup::RedirectToHttps:
        server.serve(kUrl, LoopbackServer::Answer{302, "text/html", "moved", "https://127.0.0.1:9/mgm.jpg",
                                                  Fault::None});
        break;
    case Setup::RefusedProxy:
        qputenv("http_proxy", "http://127.0.0.1:9");
        break;
    }

    Inet inet;
    Inet::Limits limits;
    limits.maxBodyBytes = 100000;
    limits.maxRedirects = 3;
    inet.setLimits(limits);
    const int state = fetch(inet, kUrl);
    QVERIFY(!inet.isExecuting());
    if (expectedStatus != 0) {
        QCOMPARE(state, platform::icResponseCompleted);
        QCOMPARE(inet.responseBody(), answer.body);
        QCOMPARE(inet.responseCode(), expectedStatus);
        QVERIFY(inet.failure().isEmpty());
        return;
    }
    QCOMPARE(state, platform::icError);
    QVERIFY2(inet.failure().startsWith(QStringLiteral("Cannot fetch ") + kUrl), qPrintable(inet.failure()));
    QVERIFY2(inet.failure().contains(expectedError, Qt::CaseInsensitive), qPrintable(inet.failure()));
    QCOMPARE(inet.responseCode(), 0);
    QVERIFY(inet.responseBody().isEmpty());
}

void TestInet::stalledServerTimesOutWhileTheLoopRuns() {
    LoopbackServer server;
    server.serve(kUrl, LoopbackServer::Answer{200, "image/jpeg", "late", {}, Fault::HoldUntilReleased});
    Inet inet;
    Inet::Limits limits;
    limits.totalTimeoutMs = 400;
    inet.setLimits(limits);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(fetch(inet, kUrl), platform::icError);
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(inet.failure().contains(QStringLiteral("timed out"), Qt::CaseInsensitive),
             qPrintable(inet.failure()));
    QVERIFY2(ticks >= 4, "the event loop stood still during the transfer");
    server.release();
}

void TestInet::fiveTransfersRunAtOnce() {
    LoopbackServer server;
    QList<QString> urls;
    for (int i = 0; i < 5; ++i) {
        urls << QStringLiteral("http://cams.quendral.example/%1.jpg").arg(i);
        server.serve(
            urls.last(),
            LoopbackServer::Answer{
                200, "image/jpeg", QByteArray(1000 + i, char('a' + i)), {}, Fault::HoldUntilReleased});
    }
    std::vector<std::unique_ptr<Inet>> inets;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const QString& url : urls) {
        inets.push_back(std::make_unique<Inet>());
        spies.push_back(std::make_unique<QSignalSpy>(inets.back().get(), &Inet::stateChanged));
        inets.back()->execute(url);
    }
    // Every request reaches the server while none has been answered.
    QTRY_COMPARE(server.requests().size(), 5);
    server.release();
    for (std::size_t i = 0; i < 5; ++i) {
        QTRY_COMPARE(spies[i]->size(), 1);
        QCOMPARE(inets[i]->responseBody(), QByteArray(1000 + int(i), char('a' + i)));
    }
}

void TestInet::requestsAskForAFreshAnswer() {
    LoopbackServer server;
    server.serve(kUrl, LoopbackServer::Answer{200, "image/jpeg", "fresh", {}, Fault::None});
    Inet inet;
    QCOMPARE(fetch(inet, kUrl), platform::icResponseCompleted);
    const QMap<QByteArray, QByteArray> headers = server.headersOf(kUrl);
    QCOMPARE(headers.value("cache-control"), QByteArray("no-cache"));
    QCOMPARE(headers.value("pragma"), QByteArray("no-cache"));
}

void TestInet::cancelledTransferReportsNothing() {
    LoopbackServer server;
    server.serve(kUrl, LoopbackServer::Answer{200, "image/jpeg", "late", {}, Fault::HoldUntilReleased});
    auto inet = std::make_unique<Inet>();
    QSignalSpy ended(inet.get(), &Inet::stateChanged);
    inet->execute(kUrl);
    QTRY_COMPARE(server.heldRequest(), kUrl);
    inet->cancel();
    QVERIFY(!inet->isExecuting());
    // A control that goes away with a transfer running abandons it the same way.
    inet->execute(kUrl);
    inet.reset();
    server.release();
    QTest::qWait(300);
    QCOMPARE(ended.size(), 0);
}

QTEST_MAIN(TestInet)
#include "tst_inet.moc"
