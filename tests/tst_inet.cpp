// The HTTP client control against a loopback proxy with canned answers, good and bad.
#include "loopbackserver.h"

#include "feed/feedpictures.h"
#include "platform/net/inet.h"
#include "platform/error/runtimeerror.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

using platform::Inet;
using Fault = LoopbackServer::Fault;

namespace {
const QString kUrl = QStringLiteral("http://cams.quendral.example/ec_metros/nevada/quendral/mgm.jpg");
const QString kMoved = QStringLiteral("http://cams.quendral.example/moved/mgm.jpg");
const QDateTime kMoment(QDate(2026, 12, 12), QTime(17, 30, 5));

enum class Setup { Answer, Redirect, RedirectLoop, RedirectToHttps, RefusedProxy };
} // namespace

Q_DECLARE_METATYPE(LoopbackServer::Answer)

class TestInet : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void stalledServerTimesOut();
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
    QTest::newRow("redirect to https refused") << Setup::RedirectToHttps << A{} << 0 << QStringLiteral("https");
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
    if (expectedStatus != 0) {
        QCOMPARE(inet.OpenURL(kUrl, platform::icByteArray), answer.body);
        QCOMPARE(inet.responseCode(), expectedStatus);
        return;
    }
    try {
        inet.OpenURL(kUrl, platform::icByteArray);
        QFAIL("the transfer did not fail");
    } catch (const platform::RuntimeError& error) {
        QCOMPARE(error.number(), platform::err::HttpTransfer);
        QVERIFY2(error.text().contains(kUrl), qPrintable(error.text()));
        QVERIFY2(error.text().contains(expectedError, Qt::CaseInsensitive), qPrintable(error.text()));
    }
    QCOMPARE(inet.responseCode(), 0);
}

void TestInet::stalledServerTimesOut() {
    LoopbackServer server;
    server.serve(kUrl, LoopbackServer::Answer{200, "image/jpeg", "late", {}, Fault::HoldUntilReleased});
    Inet inet;
    Inet::Limits limits;
    limits.totalTimeoutMs = 400;
    inet.setLimits(limits);
    QElapsedTimer clock;
    clock.start();
    QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, inet.OpenURL(kUrl, platform::icByteArray));
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    server.release();
}

QTEST_MAIN(TestInet)
#include "tst_inet.moc"
