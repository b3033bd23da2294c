#include "inet.h"

#include "transferdriver.h"

#include <curl/curl.h>

#include <utility>

namespace platform {

namespace {

QString sizeText(qint64 bytes) {
    return bytes % (1024 * 1024) == 0 ? QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024))
                                      : QStringLiteral("%1 bytes").arg(bytes);
}

// The headers a browser's reload sends: an answer kept by a cache on the way (a proxy of an office or
// a school) must not stand in for a fresh picture.
curl_slist* freshAnswerHeaders() {
    static curl_slist* const headers =
        curl_slist_append(curl_slist_append(nullptr, "Cache-Control: no-cache"), "Pragma: no-cache");
    return headers;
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

void Inet::execute(const QString& url) {
    cancel();
    m_url = url;
    m_body.clear();
    m_overCap = false;
    m_reason[0] = '\0';
    m_responseCode = 0;
    m_failure.clear();

    CURL* curl = curl_easy_init();
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData()); // libcurl keeps a copy
    // Plain HTTP only: http_proxy covers it, while an https address would be reached directly.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(m_limits.maxRedirects));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_limits.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(m_limits.totalTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(m_limits.lowSpeedSeconds));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_limits.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Quendral Zedi");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, freshAnswerHeaders());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &InetReceiver::receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_reason);
    m_transfer = curl;
    TransferDriver::instance().add(*this, curl);
}

void Inet::cancel() {
    if (!m_transfer)
        return;
    CURL* curl = static_cast<CURL*>(std::exchange(m_transfer, nullptr));
    TransferDriver::remove(curl);
    curl_easy_cleanup(curl);
}

void Inet::ended(int curlResult) {
    CURL* curl = static_cast<CURL*>(std::exchange(m_transfer, nullptr));
    const auto result = static_cast<CURLcode>(curlResult);
    if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        m_responseCode = int(status);
    } else {
        QString cause;
        if (m_overCap || result == CURLE_FILESIZE_EXCEEDED)
            cause = QStringLiteral("the answer is larger than %1").arg(sizeText(m_limits.maxBodyBytes));
        else
            cause = QString::fromLocal8Bit(m_reason[0] ? m_reason : curl_easy_strerror(result));
        m_failure = QStringLiteral("Cannot fetch %1: %2").arg(m_url, cause);
        m_body.clear();
    }
    curl_easy_cleanup(curl);
    emit stateChanged(result == CURLE_OK ? icResponseCompleted : icError);
}

} // namespace platform
