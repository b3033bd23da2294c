#include "inet.h"

#include "address.h"
#include "failurewords.h"
#include "transferdriver.h"

#include <curl/curl.h>

#include <utility>

namespace platform {

QDateTime httpDate(const QByteArray& text) {
    // Qt's RFC 2822 reader refuses "GMT", the zone every HTTP date names.
    const time_t seconds = text.isEmpty() ? -1 : curl_getdate(text.constData(), nullptr);
    return seconds == -1 ? QDateTime() : QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
}

namespace {

// The headers a browser's reload sends: an answer kept by a cache on the way (a proxy of an office or
// a school) must not stand in for a fresh picture. With the validators of the last answer, the server
// (or a cache, after asking it) may answer that nothing changed.
curl_slist* requestHeaders(const Inet::Validators& known) {
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    if (!known.etag.isEmpty())
        headers = curl_slist_append(headers, ("If-None-Match: " + known.etag).constData());
    if (!known.lastModified.isEmpty())
        headers = curl_slist_append(headers, ("If-Modified-Since: " + known.lastModified).constData());
    return headers;
}

// A header of the last answer of the chain, or nothing.
QByteArray answerHeader(CURL* curl, const char* name) {
    curl_header* header = nullptr;
    if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK)
        return {};
    return QByteArray(header->value).trimmed();
}

// libcurl reads neither variable, while OpenSSL-based programs take the bundle named by SSL_CERT_FILE
// and the hashed folder named by SSL_CERT_DIR in place of the system's; a user who names a private
// certificate authority there expects every such program to trust it.
void trustFromEnvironment(CURL* curl) {
    const QByteArray file = qgetenv("SSL_CERT_FILE");
    if (!file.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, file.constData());
        curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO, file.constData());
    }
    const QByteArray folder = qgetenv("SSL_CERT_DIR");
    if (!folder.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAPATH, folder.constData());
        curl_easy_setopt(curl, CURLOPT_PROXY_CAPATH, folder.constData());
    }
}

bool followedScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

struct InetReceiver {
    static size_t receive(char* data, size_t size, size_t count, void* self) {
        auto* inet = static_cast<Inet*>(self);
        const size_t bytes = size * count;
        if (inet->m_body.size() + qint64(bytes) > inet->m_limits.maxBodyBytes) {
            inet->m_overCap = true;
            return 0; // ends the transfer with a write error
        }
        inet->m_body.append(data, qsizetype(bytes));
        return bytes;
    }
};

Inet::Inet(QObject* parent) : QObject(parent) {}

Inet::~Inet() {
    cancel();
}

// known is taken by value: a caller may pass this Inet's own responseValidators(), which are cleared
// below before the request headers are made from known.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void Inet::execute(const QString& url, Validators known) {
    cancel();
    m_url = url;
    m_validators = {};
    m_redirects = 0;
    m_secure = false;
    m_responseCode = 0;
    m_failure.clear();
    m_failureWords.clear();

    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, one request at a time: libcurl can restrict the schemes a redirect
    // may lead to, but not refuse http only once the chain has been over https.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    trustFromEnvironment(curl);
    // Credentials go out only when the server asks, in the form it asks for: cameras want Basic or
    // Digest.
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_limits.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(m_limits.lowSpeedSeconds));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_limits.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Quendral Zedi");
    m_headers = requestHeaders(known);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(m_headers));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &InetReceiver::receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_reason);
    m_transfer = curl;
    m_clock.start();
    request(url);
}

void Inet::request(const QString& url) {
    CURL* curl = static_cast<CURL*>(m_transfer);
    const Address address = Address::parse(url);
    m_hop = url;
    m_hopHost = address.host;
    m_hopProxy = proxyHostFor(address);
    m_secure = m_secure || address.scheme == QLatin1String("https");
    m_body.clear();
    m_overCap = false;
    m_reason[0] = '\0';

    // What is left of the total time, so that it bounds the whole chain of redirects.
    long timeoutMs = 0;
    if (m_limits.totalTimeoutMs > 0) {
        const qint64 left = m_limits.totalTimeoutMs - m_clock.elapsed();
        if (left <= 0) {
            fail(QStringLiteral("timed out after %1 ms while following redirects").arg(m_clock.elapsed()),
                 QStringLiteral("did not finish within %1").arg(secondsText(m_limits.totalTimeoutMs)));
            return;
        }
        timeoutMs = long(left);
    }
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);

    // The address given to execute() lends its credentials to the requests for its own scheme, host
    // and port only, so that a redirect cannot carry them to anyone else.
    const Address given = Address::parse(m_url);
    const Address* credentials = address.hasCredentials                              ? &address
                                 : given.hasCredentials && address.sameOrigin(given) ? &given
                                                                                     : nullptr;
    curl_easy_setopt(curl, CURLOPT_URL, address.url.constData()); // libcurl keeps copies
    curl_easy_setopt(curl, CURLOPT_USERNAME, credentials ? credentials->user.constData() : nullptr);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, credentials ? credentials->password.constData() : nullptr);
    TransferDriver::instance().add(*this, curl);
}

void Inet::cancel() {
    if (!m_transfer)
        return;
    CURL* curl = static_cast<CURL*>(std::exchange(m_transfer, nullptr));
    TransferDriver::remove(curl);
    curl_easy_cleanup(curl);
    curl_slist_free_all(static_cast<curl_slist*>(std::exchange(m_headers, nullptr)));
}

void Inet::ended(int curlResult) {
    CURL* curl = static_cast<CURL*>(m_transfer);
    const auto result = static_cast<CURLcode>(curlResult);
    if (result != CURLE_OK) {
        FailureFacts facts;
        facts.curlResult = curlResult;
        facts.reason = QString::fromLocal8Bit(m_reason[0] ? m_reason : curl_easy_strerror(result));
        curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &facts.connectStatus);
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &facts.osError);
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        facts.requestSent = pretransfer > 0;
        facts.elapsedMs = m_clock.elapsed();
        facts.overCap = m_overCap || result == CURLE_FILESIZE_EXCEEDED;
        facts.host = m_hopHost;
        facts.proxyHost = m_hopProxy;
        const QString cause =
            facts.overCap
                ? QStringLiteral("the answer is larger than %1").arg(sizeText(m_limits.maxBodyBytes))
                : facts.reason;
        fail(cause, wordsFor(facts, m_limits));
        return;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    const char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    if (status >= 300 && status <= 399 && location) {
        redirect(QString::fromUtf8(location));
        return;
    }
    m_responseCode = int(status);
    m_validators = {answerHeader(curl, "ETag"), answerHeader(curl, "Last-Modified")};
    finish(icResponseCompleted);
}

void Inet::redirect(const QString& location) {
    const QString shown = addressForDisplay(location);
    if (m_redirects >= m_limits.maxRedirects) {
        const int limit = m_limits.maxRedirects;
        fail(QStringLiteral("more than %1 redirects, the next to %2").arg(limit).arg(shown),
             QStringLiteral("the address redirects too often (more than %1 %2)")
                 .arg(limit)
                 .arg(limit == 1 ? QStringLiteral("time") : QStringLiteral("times")));
        return;
    }
    const Address next = Address::parse(location);
    if (!next.valid) {
        fail(QStringLiteral("redirect to an invalid address refused: %1").arg(shown),
             QStringLiteral("the address redirects to an address that is not valid"));
        return;
    }
    if (!followedScheme(next.scheme)) {
        fail(QStringLiteral("redirect to %1 refused: only http and https are followed").arg(shown),
             QStringLiteral("the address redirects to %1, which is refused").arg(next.scheme));
        return;
    }
    if (m_secure && next.scheme == QLatin1String("http")) {
        fail(QStringLiteral("redirect to %1 refused: a chain that went over https never goes back to http")
                 .arg(shown),
             QStringLiteral("the address redirects to http, which is refused"));
        return;
    }
    ++m_redirects;
    request(location);
}

void Inet::fail(const QString& cause, const QString& words) {
    const QString address = addressForDisplay(m_url);
    m_failure = m_redirects == 0 ? QStringLiteral("Cannot fetch %1: %2").arg(address, cause)
                                 : QStringLiteral("Cannot fetch %1 (redirected to %2): %3")
                                       .arg(address, addressForDisplay(m_hop), cause);
    m_failureWords = words;
    m_body.clear();
    finish(icError);
}

void Inet::finish(int state) {
    curl_easy_cleanup(static_cast<CURL*>(std::exchange(m_transfer, nullptr)));
    curl_slist_free_all(static_cast<curl_slist*>(std::exchange(m_headers, nullptr)));
    emit stateChanged(state);
}

} // namespace platform
