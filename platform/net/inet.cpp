#include "inet.h"

#include "platform/error/runtimeerror.h"

#include <QMetaMethod>

#include <curl/curl.h>

#include <mutex>

namespace platform {

namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    QByteArray body;
    qint64 maxBody = 0;
    bool overCap = false;
    Inet* inet = nullptr;
};

size_t receive(char* data, size_t size, size_t count, void* userData) {
    auto* transfer = static_cast<Transfer*>(userData);
    const size_t bytes = size * count;
    if (transfer->body.size() + qint64(bytes) > transfer->maxBody) {
        transfer->overCap = true;
        return 0; // ends the transfer with a write error
    }
    transfer->body.append(data, qsizetype(bytes));
    return bytes;
}

int progress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    emit static_cast<Transfer*>(userData)->inet->StateChanged(icReceivingResponse);
    return 0;
}

QString sizeText(qint64 bytes) {
    return bytes % (1024 * 1024) == 0 ? QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024))
                                      : QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

Inet::Inet(QObject* parent) : QObject(parent) {
    initialiseCurlOnce();
    m_curl = curl_easy_init();
}

Inet::~Inet() {
    curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

QByteArray Inet::OpenURL(const QString& url, int dataType) {
    m_responseCode = 0;
    if (dataType != icByteArray && dataType != icString)
        throw RuntimeError(err::InvalidArgument,
                           QStringLiteral("OpenURL: unknown data type %1 for %2").arg(dataType).arg(url));
    auto* curl = static_cast<CURL*>(m_curl);
    if (!curl)
        throw RuntimeError(err::HttpTransfer, QStringLiteral("Cannot fetch %1: no HTTP client").arg(url));

    Transfer transfer;
    transfer.maxBody = m_limits.maxBodyBytes;
    transfer.inet = this;
    const QByteArray address = url.toUtf8();
    char reason[CURL_ERROR_SIZE] = {};

    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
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
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    if (isSignalConnected(QMetaMethod::fromSignal(&Inet::StateChanged))) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    }
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);

    const CURLcode result = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (result != CURLE_OK) {
        QString cause;
        if (transfer.overCap || result == CURLE_FILESIZE_EXCEEDED)
            cause = QStringLiteral("the answer is larger than %1").arg(sizeText(m_limits.maxBodyBytes));
        else
            cause = QString::fromLocal8Bit(reason[0] ? reason : curl_easy_strerror(result));
        throw RuntimeError(err::HttpTransfer, QStringLiteral("Cannot fetch %1: %2").arg(url, cause));
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    m_responseCode = int(status);
    return transfer.body;
}

} // namespace platform
