// The HTTP client control against loopback servers with canned answers, good and bad: an HTTP proxy,
// and an HTTPS server behind a CONNECT proxy, trusted through a certificate authority made for the test.
#include "loopbackserver.h"
#include "tlsfixture.h"

#include "feed/feedpictures.h"
#include "platform/net/inet.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

using platform::Inet;
using Fault = LoopbackServer::Fault;
using Answer = LoopbackServer::Answer;

namespace {
const QString kUrl = QStringLiteral("http://cams.quendral.example/ec_metros/nevada/quendral/mgm.jpg");
const QString kMoved = QStringLiteral("http://cams.quendral.example/moved/mgm.jpg");
const QString kSecureUrl = QStringLiteral("https://cams.quendral.example/ec_metros/nevada/quendral/mgm.jpg");
const QDateTime kMoment(QDate(2026, 12, 12), QTime(17, 30, 5));
// A proxy on a loopback port nothing listens on (the discard port): it refuses every connection.
const QByteArray kRefusedProxy = "http://127.0.0.1:9";

enum class Setup { Answer, Redirect, RedirectLoop, RedirectToHttps, RefusedProxy };
// Where the test's certificate authority is named for the control.
enum class Trust { AuthorityFile, AuthorityFolder, SystemOnly };
enum class Failing {
    ConnectUnanswered,
    Stall,
    TotalTime,
    TotalTimeOverRedirect,
    RefusedServer,
    UnknownServer,
    UnknownProxy,
    OtherScheme,
    InvalidAddress
};
enum class Shown { UntrustedServer, RefusedProxy, RedirectToHttp };

Answer picture() {
    return Answer{200, "image/jpeg", feed::cameraPicture(1, kMoment), {}, Fault::None};
}

Answer redirectTo(const QString& url) {
    return Answer{302, "text/html", "moved", url.toUtf8(), Fault::None};
}
// A proxy on a loopback port, on a thread of its own, that takes one connection and reads one request
// from it without answering: it sees a request while the test's event loop stands still.
class RequestCatcher {
public:
    RequestCatcher() {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 1);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            m_connection = accept(m_listener, nullptr, nullptr);
            QByteArray request;
            char buffer[4096];
            while (!request.contains("\r\n\r\n")) {
                const ssize_t got = m_connection < 0 ? -1 : read(m_connection, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, qsizetype(got));
            }
            m_request.set_value(request);
        });
    }
    ~RequestCatcher() {
        shutdown(m_listener, SHUT_RDWR); // ends an accept still waiting
        m_thread.join();
        close(m_listener);
        if (m_connection >= 0)
            close(m_connection);
    }
    RequestCatcher(const RequestCatcher&) = delete;
    RequestCatcher& operator=(const RequestCatcher&) = delete;

    QByteArray proxy() const { return "http://127.0.0.1:" + QByteArray::number(m_port); }
    // The request read, once it is whole; empty if none came within ms. The calling thread waits
    // without running its event loop.
    QByteArray request(int ms) {
        return m_future.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready ? m_future.get()
                                                                                             : QByteArray();
    }

private:
    int m_listener = -1;
    int m_connection = -1;
    quint16 m_port = 0;
    std::promise<QByteArray> m_request;
    std::future<QByteArray> m_future = m_request.get_future();
    std::thread m_thread;
};

} // namespace

Q_DECLARE_METATYPE(LoopbackServer::Answer)
Q_DECLARE_METATYPE(TlsWorld::Certificate)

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
    void validatorsComeBackAndAsk304();
    void cancelledTransferReportsNothing();
    void requestLeavesBeforeExecuteReturns();
    void httpsAnswers_data();
    void httpsAnswers();
    void redirects_data();
    void redirects();
    void credentialsGoOnlyWhereTheyBelong_data();
    void credentialsGoOnlyWhereTheyBelong();
    void passwordNeverShown_data();
    void passwordNeverShown();
    void failuresInWords_data();
    void failuresInWords();
    void addressForDisplay_data();
    void addressForDisplay();
    void statusWords_data();
    void statusWords();
    void httpDates_data();
    void httpDates();
};

void TestInet::answers_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<LoopbackServer::Answer>("answer");
    QTest::addColumn<int>("expectedStatus"); // 0: the transfer must fail
    QTest::addColumn<QString>("expectedError");
    QTest::addColumn<QString>("expectedWords"); // empty for an answer

    const QByteArray jpeg = feed::cameraPicture(1, kMoment);
    const QByteArray gif = feed::weatherBanner(kMoment);
    const QByteArray page = "<html><body><h1>Not here</h1></body></html>";
    const QByteArray big(150000, 'x');
    using A = LoopbackServer::Answer;

    QTest::newRow("200 JPEG") << Setup::Answer << A{200, "image/jpeg", jpeg, {}, Fault::None} << 200
                              << QString() << QString();
    QTest::newRow("200 GIF") << Setup::Answer << A{200, "image/gif", gif, {}, Fault::None} << 200 << QString()
                             << QString();
    QTest::newRow("404 with HTML, body returned")
        << Setup::Answer << A{404, "text/html", page, {}, Fault::None} << 404 << QString() << QString();
    QTest::newRow("empty body") << Setup::Answer << A{200, "image/jpeg", {}, {}, Fault::None} << 200
                                << QString() << QString();
    QTest::newRow("chunked body") << Setup::Answer << A{200, "image/jpeg", jpeg, {}, Fault::Chunked} << 200
                                  << QString() << QString();
    QTest::newRow("truncated JPEG, connection closed early")
        << Setup::Answer << A{200, "image/jpeg", jpeg, {}, Fault::CloseEarly} << 0 << QString()
        << QStringLiteral("the answer was cut short");
    const QByteArray atTheCap(100000, 'x'), overTheCap(100001, 'x');
    for (const Fault delivery : {Fault::None, Fault::Chunked}) {
        const char* how = delivery == Fault::Chunked ? "chunked" : "length announced";
        QTest::addRow("body of exactly the cap, %s", how)
            << Setup::Answer << A{200, "image/jpeg", atTheCap, {}, delivery} << 200 << QString() << QString();
        QTest::addRow("body one byte over the cap, %s", how)
            << Setup::Answer << A{200, "image/jpeg", overTheCap, {}, delivery} << 0
            << QStringLiteral("larger than 100000 bytes")
            << QStringLiteral("the answer is larger than 100000 bytes");
    }
    QTest::newRow("body over the cap, length announced")
        << Setup::Answer << A{200, "image/jpeg", big, {}, Fault::None} << 0
        << QStringLiteral("larger than 100000 bytes")
        << QStringLiteral("the answer is larger than 100000 bytes");
    QTest::newRow("body over the cap, chunked")
        << Setup::Answer << A{200, "image/jpeg", big, {}, Fault::Chunked} << 0
        << QStringLiteral("larger than 100000 bytes")
        << QStringLiteral("the answer is larger than 100000 bytes");
    QTest::newRow("redirect followed")
        << Setup::Redirect << A{200, "image/jpeg", jpeg, {}, Fault::None} << 200 << QString() << QString();
    QTest::newRow("redirect loop") << Setup::RedirectLoop << A{} << 0 << QStringLiteral("redirect")
                                   << QStringLiteral("the address redirects too often (more than 3 times)");
    // An https address is reached through https_proxy, by CONNECT, never directly.
    QTest::newRow("redirect to https followed through the CONNECT proxy")
        << Setup::RedirectToHttps << A{200, "image/jpeg", jpeg, {}, Fault::None} << 200 << QString()
        << QString();
    QTest::newRow("refused port") << Setup::RefusedProxy << A{} << 0 << QString()
                                  << QStringLiteral("the proxy refused the connection");
}

void TestInet::answers() {
    QFETCH(Setup, setup);
    QFETCH(LoopbackServer::Answer, answer);
    QFETCH(int, expectedStatus);
    QFETCH(QString, expectedError);
    QFETCH(QString, expectedWords);

    LoopbackServer server;
    std::optional<TlsWorld> world;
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
        world.emplace();
        server.serve(kUrl, redirectTo(kSecureUrl));
        world->serve(kSecureUrl, answer);
        break;
    case Setup::RefusedProxy:
        qputenv("http_proxy", kRefusedProxy);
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
        QVERIFY(inet.failureWords().isEmpty());
        if (world)
            QCOMPARE(world->proxy().connectTargets(),
                     QStringList{QStringLiteral("cams.quendral.example:443")});
        return;
    }
    QCOMPARE(state, platform::icError);
    QVERIFY2(inet.failure().startsWith(QStringLiteral("Cannot fetch ") + kUrl), qPrintable(inet.failure()));
    QVERIFY2(inet.failure().contains(expectedError, Qt::CaseInsensitive), qPrintable(inet.failure()));
    QCOMPARE(inet.failureWords(), expectedWords);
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

void TestInet::validatorsComeBackAndAsk304() {
    LoopbackServer server;
    server.serve(kUrl, LoopbackServer::Answer{200, "image/jpeg", "picture", {}, Fault::None});
    const QByteArray etag = "\"v1-5\"", lastModified = "Sat, 12 Dec 2026 17:30:05 GMT";
    server.serveValidators(kUrl, etag, lastModified);
    Inet inet;
    QCOMPARE(fetch(inet, kUrl), platform::icResponseCompleted);
    QCOMPARE(inet.responseValidators(), (Inet::Validators{etag, lastModified}));
    QVERIFY(!server.headersOf(kUrl).contains("if-none-match"));

    // Sent back, both of them, beside the headers that ask for a fresh answer.
    QCOMPARE(fetch(inet, kUrl), platform::icResponseCompleted); // a request without them gets 200 again
    inet.execute(kUrl, inet.responseValidators());
    QSignalSpy ended(&inet, &Inet::stateChanged);
    QVERIFY(ended.wait(10000));
    QCOMPARE(inet.responseCode(), 304);
    QVERIFY(inet.responseBody().isEmpty());
    const QMap<QByteArray, QByteArray> headers = server.headersOf(kUrl);
    QCOMPARE(headers.value("if-none-match"), etag);
    QCOMPARE(headers.value("if-modified-since"), lastModified);
    QCOMPARE(headers.value("cache-control"), QByteArray("no-cache"));
    QCOMPARE(inet.responseValidators(), (Inet::Validators{etag, lastModified}));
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

// A request is on its way when execute() returns, before the event loop has run, so that the caller's
// work meanwhile (the window painting its placeholders) overlaps the server's. The end of a transfer
// is still told from the event loop, never from within execute(), even when it fails at once.
void TestInet::requestLeavesBeforeExecuteReturns() {
    {
        RequestCatcher catcher;
        const ScopedEnvironment proxy("http_proxy", catcher.proxy());
        Inet inet;
        QSignalSpy ended(&inet, &Inet::stateChanged);
        inet.execute(kUrl);
        const QByteArray request = catcher.request(3000);
        QVERIFY2(request.startsWith("GET " + kUrl.toLatin1() + " HTTP/1.1\r\n"), request.constData());
        QCOMPARE(ended.size(), 0);
        inet.cancel();
    }
    const ScopedEnvironment proxy("http_proxy", kRefusedProxy);
    Inet refused;
    QSignalSpy ended(&refused, &Inet::stateChanged);
    refused.execute(kUrl);
    QCOMPARE(ended.size(), 0);
    QVERIFY(ended.wait(5000));
    QCOMPARE(ended.first().first().toInt(), platform::icError);
}

void TestInet::httpsAnswers_data() {
    QTest::addColumn<TlsWorld::Certificate>("certificate");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<Trust>("trust");
    QTest::addColumn<int>("proxyAnswer");
    QTest::addColumn<QString>("expectedWords"); // empty: the picture arrives

    using C = TlsWorld::Certificate;
    const QStringList names = TlsWorld::defaultNames();
    QTest::newRow("trusted through the CONNECT proxy")
        << C::IssuedByTheAuthority << names << Trust::AuthorityFile << 200 << QString();
    QTest::newRow("trusted through SSL_CERT_DIR")
        << C::IssuedByTheAuthority << names << Trust::AuthorityFolder << 200 << QString();
    QTest::newRow("the authority unknown without SSL_CERT_FILE")
        << C::IssuedByTheAuthority << names << Trust::SystemOnly << 200
        << QStringLiteral(
               "the certificate of cams.quendral.example is not trusted (unable to get local issuer "
               "certificate)");
    QTest::newRow("self-signed certificate")
        << C::SelfSigned << names << Trust::AuthorityFile << 200
        << QStringLiteral(
               "the certificate of cams.quendral.example is not trusted (self-signed certificate)");
    QTest::newRow("expired certificate")
        << C::Expired << names << Trust::AuthorityFile << 200
        << QStringLiteral(
               "the certificate of cams.quendral.example is not trusted (certificate has expired)");
    QTest::newRow("certificate for another name")
        << C::IssuedByTheAuthority << QStringList{QStringLiteral("other.quendral.example")}
        << Trust::AuthorityFile << 200
        << QStringLiteral("the certificate of cams.quendral.example is for another host name");
    QTest::newRow("proxy asks for a password")
        << C::IssuedByTheAuthority << names << Trust::AuthorityFile << 407
        << QStringLiteral("the proxy asks for a password (407)");
    QTest::newRow("proxy refuses the tunnel")
        << C::IssuedByTheAuthority << names << Trust::AuthorityFile << 403
        << QStringLiteral("the proxy refused the connection (403)");
}

void TestInet::httpsAnswers() {
    QFETCH(TlsWorld::Certificate, certificate);
    QFETCH(QStringList, names);
    QFETCH(Trust, trust);
    QFETCH(int, proxyAnswer);
    QFETCH(QString, expectedWords);

    TlsWorld world(names, certificate);
    world.serve(kSecureUrl, picture());
    world.proxy().answerConnectWith(proxyAnswer);
    std::optional<ScopedEnvironment> folder;
    if (trust != Trust::AuthorityFile)
        qunsetenv("SSL_CERT_FILE"); // the world restores it
    if (trust == Trust::AuthorityFolder)
        folder.emplace("SSL_CERT_DIR", QFile::encodeName(world.authority().caFolder()));

    Inet inet;
    const int state = fetch(inet, kSecureUrl);
    QCOMPARE(world.proxy().connectTargets(), QStringList{QStringLiteral("cams.quendral.example:443")});
    if (expectedWords.isEmpty()) {
        QCOMPARE(state, platform::icResponseCompleted);
        QCOMPARE(inet.responseCode(), 200);
        QCOMPARE(inet.responseBody(), picture().body);
        QVERIFY(inet.failure().isEmpty());
        return;
    }
    QCOMPARE(state, platform::icError);
    QCOMPARE(inet.failureWords(), expectedWords);
    QVERIFY2(inet.failure().startsWith(QStringLiteral("Cannot fetch %1: ").arg(kSecureUrl)),
             qPrintable(inet.failure()));
    QCOMPARE(inet.responseCode(), 0);
    QVERIFY(inet.responseBody().isEmpty());
    // No request went to a server that was not trusted.
    QCOMPARE(world.server().requests(), QStringList());
}

void TestInet::redirects_data() {
    QTest::addColumn<QStringList>("chain");     // each address redirects to the next; the last one answers
    QTest::addColumn<int>("requested");         // how many addresses of the chain are asked for
    QTest::addColumn<QString>("expectedWords"); // empty: the picture arrives

    const auto plain = [](int i) { return QStringLiteral("http://cams.quendral.example/%1.jpg").arg(i); };
    const auto secure = [](int i) { return QStringLiteral("https://cams.quendral.example/%1.jpg").arg(i); };
    QTest::newRow("http to https") << QStringList{plain(0), secure(1)} << 2 << QString();
    QTest::newRow("https to http refused")
        << QStringList{secure(0), plain(1)} << 1
        << QStringLiteral("the address redirects to http, which is refused");
    QTest::newRow("http to https to http refused")
        << QStringList{plain(0), secure(1), plain(2)} << 2
        << QStringLiteral("the address redirects to http, which is refused");
    QTest::newRow("to ftp refused") << QStringList{plain(0),
                                                   QStringLiteral("ftp://cams.quendral.example/1.jpg")}
                                    << 1 << QStringLiteral("the address redirects to ftp, which is refused");
    QTest::newRow("five redirects followed")
        << QStringList{plain(0), plain(1), secure(2), secure(3), secure(4), secure(5)} << 6 << QString();
    QTest::newRow("a sixth refused") << QStringList{plain(0),  plain(1),  secure(2), secure(3),
                                                    secure(4), secure(5), secure(6)}
                                     << 6
                                     << QStringLiteral("the address redirects too often (more than 5 times)");
}

void TestInet::redirects() {
    QFETCH(QStringList, chain);
    QFETCH(int, requested);
    QFETCH(QString, expectedWords);

    LoopbackServer plain;
    TlsWorld world;
    for (qsizetype i = 0; i < chain.size(); ++i) {
        const Answer answer = i + 1 < chain.size() ? redirectTo(chain[i + 1]) : picture();
        if (chain[i].startsWith(QLatin1String("https:")))
            world.serve(chain[i], answer);
        else
            plain.serve(chain[i], answer);
    }
    Inet inet;
    const int state = fetch(inet, chain.first());
    const QStringList asked = plain.requests() + world.server().requests();
    for (qsizetype i = 0; i < chain.size(); ++i)
        QVERIFY2(asked.contains(chain[i]) == (i < requested), qPrintable(chain[i]));
    if (expectedWords.isEmpty()) {
        QCOMPARE(state, platform::icResponseCompleted);
        QCOMPARE(inet.responseBody(), picture().body);
        return;
    }
    QCOMPARE(state, platform::icError);
    QCOMPARE(inet.failureWords(), expectedWords);
    QVERIFY(inet.responseBody().isEmpty());
}

void TestInet::credentialsGoOnlyWhereTheyBelong_data() {
    QTest::addColumn<QString>("movedTo"); // where the address redirects; empty: it answers itself
    QTest::addColumn<bool>("sent");       // the credentials reach the address that asks for them

    QTest::newRow("to the address that asks") << QString() << true;
    QTest::newRow("to its host again after a redirect")
        << QStringLiteral("https://cams.quendral.example/moved.jpg") << true;
    QTest::newRow("never to another host")
        << QStringLiteral("https://other.quendral.example/moved.jpg") << false;
    QTest::newRow("never to another port")
        << QStringLiteral("https://cams.quendral.example:8443/moved.jpg") << false;
}

void TestInet::credentialsGoOnlyWhereTheyBelong() {
    QFETCH(QString, movedTo);
    QFETCH(bool, sent);

    const QString login = QStringLiteral("https://cams.quendral.example/login.jpg");
    const QString asking = movedTo.isEmpty() ? login : movedTo;
    TlsWorld world;
    if (!movedTo.isEmpty())
        world.serve(login, redirectTo(movedTo));
    world.server().requireLogin(asking, "zedi", "s3cr@t");
    world.serve(asking, picture());

    Inet inet;
    // The password's '@' is written as %40, and sent as '@'.
    QCOMPARE(fetch(inet, QStringLiteral("https://zedi:s3cr%40t@cams.quendral.example/login.jpg")),
             platform::icResponseCompleted);
    QCOMPARE(inet.responseCode(), sent ? 200 : 401);
    QCOMPARE(world.server().headersOf(asking).value("authorization"),
             sent ? "Basic " + QByteArray("zedi:s3cr@t").toBase64() : QByteArray());
}

void TestInet::passwordNeverShown_data() {
    QTest::addColumn<Shown>("setup");

    QTest::newRow("untrusted server") << Shown::UntrustedServer;
    QTest::newRow("refused proxy") << Shown::RefusedProxy;
    QTest::newRow("redirect to http refused, its address with the password") << Shown::RedirectToHttp;
}

void TestInet::passwordNeverShown() {
    QFETCH(Shown, setup);

    const QString url = QStringLiteral("https://zedi:s3cret@cams.quendral.example/login.jpg");
    std::optional<TlsWorld> world;
    std::optional<ScopedEnvironment> proxy;
    switch (setup) {
    case Shown::UntrustedServer:
        world.emplace(TlsWorld::defaultNames(), TlsWorld::Certificate::SelfSigned);
        break;
    case Shown::RefusedProxy:
        proxy.emplace("https_proxy", kRefusedProxy);
        break;
    case Shown::RedirectToHttp:
        world.emplace();
        world->serve(QStringLiteral("https://cams.quendral.example/login.jpg"),
                     redirectTo(QStringLiteral("http://zedi:s3cret@cams.quendral.example/plain.jpg")));
        break;
    }
    Inet inet;
    QCOMPARE(fetch(inet, url), platform::icError);
    QVERIFY2(inet.failure().startsWith(
                 QStringLiteral("Cannot fetch https://zedi@cams.quendral.example/login.jpg")),
             qPrintable(inet.failure()));
    QVERIFY2(!inet.failure().contains(QLatin1String("s3cret")), qPrintable(inet.failure()));
    QVERIFY2(!inet.failureWords().isEmpty() && !inet.failureWords().contains(QLatin1String("s3cret")),
             qPrintable(inet.failureWords()));
}

void TestInet::failuresInWords_data() {
    QTest::addColumn<Failing>("failing");
    QTest::addColumn<QString>("expectedWords");
    QTest::addColumn<int>("withinMs");

    // Each row shortens the limit it checks and keeps the others at their defaults, so that the words
    // name the limit that fired.
    QTest::newRow("CONNECT never answered: the connect limit")
        << Failing::ConnectUnanswered << QStringLiteral("did not answer within 0.5 s") << 4000;
    QTest::newRow("server stalls: the low-speed limit")
        << Failing::Stall << QStringLiteral("did not answer within 1 s") << 5000;
    QTest::newRow("server holds the answer: the total limit")
        << Failing::TotalTime << QStringLiteral("did not finish within 0.7 s") << 4000;
    // 1.2 s after the start, not 1.2 s after the redirect came at 0.7 s.
    QTest::newRow("the total limit spans the redirects")
        << Failing::TotalTimeOverRedirect << QStringLiteral("did not finish within 1.2 s") << 1800;
    QTest::newRow("server refuses, reached directly")
        << Failing::RefusedServer << QStringLiteral("the server refused the connection") << 4000;
    QTest::newRow("server name not found, reached directly")
        << Failing::UnknownServer << QStringLiteral("cannot find the server cams.quendral.example") << 8000;
    QTest::newRow("proxy name not found")
        << Failing::UnknownProxy << QStringLiteral("cannot find the proxy proxy.quendral.example") << 8000;
    QTest::newRow("an ftp address") << Failing::OtherScheme
                                    << QStringLiteral("the address is not an http or https address") << 4000;
    QTest::newRow("a port out of range")
        << Failing::InvalidAddress << QStringLiteral("the address is not valid") << 4000;
}

void TestInet::failuresInWords() {
    QFETCH(Failing, failing);
    QFETCH(QString, expectedWords);
    QFETCH(int, withinMs);

    LoopbackServer server;
    std::optional<TlsWorld> world;
    std::optional<ScopedEnvironment> environment;
    QString url = kUrl;
    Inet::Limits limits;
    switch (failing) {
    case Failing::ConnectUnanswered:
        world.emplace();
        world->proxy().answerConnectWith(0);
        url = kSecureUrl;
        limits.connectTimeoutMs = 500;
        break;
    case Failing::Stall:
        server.serve(kUrl, Answer{200, "image/jpeg", "late", {}, Fault::HoldUntilReleased});
        limits.lowSpeedSeconds = 1;
        break;
    case Failing::TotalTime:
        server.serve(kUrl, Answer{200, "image/jpeg", "late", {}, Fault::HoldUntilReleased});
        limits.totalTimeoutMs = 700;
        break;
    case Failing::TotalTimeOverRedirect:
        server.serve(kUrl, Answer{302, "text/html", "moved", kMoved.toUtf8(), Fault::HoldUntilReleased});
        server.serve(kMoved, Answer{200, "image/jpeg", "late", {}, Fault::HoldUntilReleased});
        QTimer::singleShot(700, [&server] { server.release(); });
        limits.totalTimeoutMs = 1200;
        break;
    case Failing::RefusedServer:
        environment.emplace("no_proxy", "127.0.0.1");
        url = QStringLiteral("http://127.0.0.1:9/mgm.jpg");
        break;
    case Failing::UnknownServer:
        environment.emplace("no_proxy", "quendral.example");
        break;
    case Failing::UnknownProxy:
        environment.emplace("http_proxy", "http://proxy.quendral.example:3128");
        break;
    case Failing::OtherScheme:
        url = QStringLiteral("ftp://cams.quendral.example/mgm.jpg");
        break;
    case Failing::InvalidAddress:
        url = QStringLiteral("http://cams.quendral.example:99999/mgm.jpg");
        break;
    }
    Inet inet;
    inet.setLimits(limits);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(fetch(inet, url), platform::icError);
    QVERIFY2(clock.elapsed() < withinMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(inet.failureWords(), expectedWords);
    server.release();
}

void TestInet::addressForDisplay_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");

    const QString plain = QStringLiteral("http://cams.quendral.example/a.jpg");
    QTest::newRow("no user") << plain << plain;
    QTest::newRow("user without password") << QStringLiteral("http://zedi@cams.quendral.example/a.jpg")
                                           << QStringLiteral("http://zedi@cams.quendral.example/a.jpg");
    QTest::newRow("user and password")
        << QStringLiteral("https://zedi:s3cret@cams.quendral.example:8443/a.jpg?x=1#top")
        << QStringLiteral("https://zedi@cams.quendral.example:8443/a.jpg?x=1#top");
    QTest::newRow("password without user")
        << QStringLiteral("http://:s3cret@cams.quendral.example/a.jpg") << plain;
    QTest::newRow("'@' inside the password")
        << QStringLiteral("http://zedi:s3@cret@cams.quendral.example/a.jpg")
        << QStringLiteral("http://zedi@cams.quendral.example/a.jpg");
    QTest::newRow("no scheme") << QStringLiteral("zedi:s3cret@cams.quendral.example/a.jpg")
                               << QStringLiteral("zedi@cams.quendral.example/a.jpg");
    QTest::newRow("'@' and ':' in the path, port kept")
        << QStringLiteral("http://cams.quendral.example:8080/@zedi:x/a.jpg")
        << QStringLiteral("http://cams.quendral.example:8080/@zedi:x/a.jpg");
    QTest::newRow("an address in the query")
        << QStringLiteral("cams.quendral.example/a?from=http://u:p@x.example")
        << QStringLiteral("cams.quendral.example/a?from=http://u:p@x.example");
    QTest::newRow("empty") << QString() << QString();
}

void TestInet::addressForDisplay() {
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QCOMPARE(platform::addressForDisplay(url), shown);
}

void TestInet::statusWords_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("words");

    QTest::newRow("401") << 401 << QStringLiteral("the server asks for a user name and password (401)");
    QTest::newRow("403") << 403 << QStringLiteral("the server said 403 (forbidden)");
    QTest::newRow("404") << 404 << QStringLiteral("the server said 404 (not found)");
    QTest::newRow("407") << 407 << QStringLiteral("the proxy asks for a password (407)");
    QTest::newRow("410") << 410 << QStringLiteral("the server said 410 (gone)");
    QTest::newRow("500") << 500 << QStringLiteral("the server said 500 (server error)");
    QTest::newRow("503") << 503 << QStringLiteral("the server said 503 (unavailable)");
    QTest::newRow("another code") << 502 << QStringLiteral("the server said 502");
}

void TestInet::statusWords() {
    QFETCH(int, status);
    QFETCH(QString, words);
    QCOMPARE(platform::statusWords(status), words);
}

void TestInet::httpDates_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QDateTime>("moment"); // invalid: no date
    const QDateTime moment(QDate(2026, 12, 12), QTime(17, 30, 5), Qt::UTC);
    QTest::newRow("the form of today") << QByteArray("Sat, 12 Dec 2026 17:30:05 GMT") << moment;
    QTest::newRow("the old long form") << QByteArray("Saturday, 12-Dec-26 17:30:05 GMT") << moment;
    QTest::newRow("the C library's form") << QByteArray("Sat Dec 12 17:30:05 2026") << moment;
    QTest::newRow("empty") << QByteArray() << QDateTime();
    QTest::newRow("not a date") << QByteArray("yesterday-ish") << QDateTime();
}

void TestInet::httpDates() {
    QFETCH(QByteArray, text);
    QFETCH(QDateTime, moment);
    QCOMPARE(platform::httpDate(text), moment);
}

QTEST_MAIN(TestInet)
#include "tst_inet.moc"
