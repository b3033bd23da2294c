/*
 * Turns what is known of a failed transfer into a few words a user can follow, and an HTTP status
 * into words of the same kind. wordsFor tests its causes in a fixed order: a CONNECT status from
 * the proxy first, then the body cap, then libcurl's result code. Three helpers settle the finer
 * cases: which time limit fired, whether a certificate was untrusted or named another host, and
 * whether the server or the proxy could not be reached. secondsText and sizeText word the limits
 * in these texts.
 */
#include "failurewords.h"

#include <curl/curl.h>

#include <cerrno>

namespace platform {

namespace {

// Windows sockets report a refused connection with their own error number, not with ECONNREFUSED.
bool refusedConnect(long osError) {
#ifdef Q_OS_WIN
    return osError == 10061; // WSAECONNREFUSED
#else
    return osError == ECONNREFUSED;
#endif
}

// Picks which of the three limits fired. Take the defaults of 8000 ms to connect, 8 s of low speed
// and 12000 ms in total. An elapsed time of 12003 ms words as "did not finish within 12 s". 5000
// ms with no request sent words as "did not answer within 8 s".
QString timeOutWords(const FailureFacts& facts, const Inet::Limits& limits) {
    // Each request of a chain of redirects is given what is left of the total time, so the total
    // limit fired exactly when the whole time is spent.
    if (facts.elapsedMs >= limits.totalTimeoutMs)
        return QStringLiteral("did not finish within %1").arg(secondsText(limits.totalTimeoutMs));
    // Before the request went out, the time-out is worded with the connect limit; after it, with
    // the low-speed limit.
    if (!facts.requestSent)
        return QStringLiteral("did not answer within %1").arg(secondsText(limits.connectTimeoutMs));
    return QStringLiteral("did not answer within %1").arg(secondsText(qint64(limits.lowSpeedSeconds) * 1000));
}

QString certificateWords(const FailureFacts& facts) {
    // OpenSSL's reason for a chain it does not trust follows this prefix; libcurl's own check of the
    // host name, and of nothing else here, words its failure otherwise.
    static const QString untrusted = QStringLiteral("SSL certificate problem: ");
    // The text after the prefix is trimmed and shown in parentheses after the host.
    if (facts.reason.startsWith(untrusted))
        return QStringLiteral("the certificate of %1 is not trusted (%2)")
            .arg(facts.host, facts.reason.mid(untrusted.size()).trimmed());
    return QStringLiteral("the certificate of %1 is for another host name").arg(facts.host);
}

QString connectWords(const FailureFacts& facts) {
    // Whenever a proxy host is known, the failure to connect is worded as the proxy's.
    const QString who = facts.proxyHost.isEmpty() ? QStringLiteral("server") : QStringLiteral("proxy");
    if (refusedConnect(facts.osError))
        return QStringLiteral("the %1 refused the connection").arg(who);
    return QStringLiteral("cannot reach the %1").arg(who);
}

} // namespace

QString secondsText(qint64 ms) {
    // QString::number prints the shortest form of the value, so 1500 gives "1.5 s".
    return QStringLiteral("%1 s").arg(QString::number(double(ms) / 1000.0));
}

QString sizeText(qint64 bytes) {
    constexpr int mebibyte = 1024 * 1024;
    // Only exact multiples are given in MiB: 33554432 gives "32 MiB", while 1000000 gives "1000000
    // bytes". Zero gives "0 MiB".
    return bytes % mebibyte == 0 ? QStringLiteral("%1 MiB").arg(bytes / mebibyte)
                                 : QStringLiteral("%1 bytes").arg(bytes);
}

QString wordsFor(const FailureFacts& facts, const Inet::Limits& limits) {
    // libcurl reports a refused CONNECT as a failure of its own kind; the proxy's status says why.
    if (facts.connectStatus == 407)
        return QStringLiteral("the proxy asks for a password (407)");
    // A 2xx status means the tunnel stood, so the result code decides. Any other status is shown,
    // for example "the proxy refused the connection (403)".
    if (facts.connectStatus != 0 && (facts.connectStatus < 200 || facts.connectStatus > 299))
        return QStringLiteral("the proxy refused the connection (%1)").arg(facts.connectStatus);
    // The body cap is worded whatever result code libcurl gave, so it comes before the switch.
    if (facts.overCap)
        return QStringLiteral("the answer is larger than %1").arg(sizeText(limits.maxBodyBytes));

    // Any result code not listed here falls to the general default.
    switch (static_cast<CURLcode>(facts.curlResult)) {
    case CURLE_OPERATION_TIMEDOUT:
        return timeOutWords(facts, limits);
    case CURLE_FILESIZE_EXCEEDED:
        return QStringLiteral("the answer is larger than %1").arg(sizeText(limits.maxBodyBytes));
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("cannot find the server %1").arg(facts.host);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return facts.proxyHost.isEmpty() ? QStringLiteral("cannot find the proxy")
                                         : QStringLiteral("cannot find the proxy %1").arg(facts.proxyHost);
    case CURLE_COULDNT_CONNECT:
        return connectWords(facts);
    case CURLE_PEER_FAILED_VERIFICATION:
        return certificateWords(facts);
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("the trusted certificates cannot be read");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return QStringLiteral("a secure connection could not be set up");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("the answer was cut short");
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        // Once the request had gone out, a failed send or receive means the answer was cut short;
        // before that, the connection itself broke.
        return facts.requestSent ? QStringLiteral("the answer was cut short")
                                 : QStringLiteral("the connection broke off");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("the server closed the connection without answering");
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("the answer was not understood");
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return QStringLiteral("the user name or password was not accepted");
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("the address is not an http or https address");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("the address is not valid");
    default:
        return QStringLiteral("the transfer failed");
    }
}

// Statuses not listed give only their number, for example 502 gives "the server said 502".
QString statusWords(int httpStatus) {
    switch (httpStatus) {
    case 401:
        return QStringLiteral("the server asks for a user name and password (401)");
    case 403:
        return QStringLiteral("the server said 403 (forbidden)");
    case 404:
        return QStringLiteral("the server said 404 (not found)");
    case 407:
        return QStringLiteral("the proxy asks for a password (407)");
    case 410:
        return QStringLiteral("the server said 410 (gone)");
    case 500:
        return QStringLiteral("the server said 500 (server error)");
    case 503:
        return QStringLiteral("the server said 503 (unavailable)");
    default:
        return QStringLiteral("the server said %1").arg(httpStatus);
    }
}

} // namespace platform
