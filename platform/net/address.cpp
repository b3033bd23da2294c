/*
 * Parses addresses through libcurl's URL reader into scheme, host, port and separately held
 * credentials, and compares their origins. It also picks the proxy host the environment names for
 * an address, and masks passwords in addresses shown to the user. proxyHostFor checks the no_proxy
 * list first, then the scheme's own variable, then all_proxy, and reuses parse to take the host
 * out of the proxy's value.
 */
#include "address.h"

#include "inet.h"

#include <QRegularExpression>
#include <QStringList>

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace platform {

namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Returns a copy of one part and frees libcurl's text at once; a part libcurl cannot give yields
// nullopt.
std::optional<QByteArray> piece(CURLU* url, CURLUPart which, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK)
        return std::nullopt;
    const QByteArray value(text);
    curl_free(text);
    return value;
}

std::optional<quint32> ipv4(const QString& text) {
    const QStringList octets = text.split(QLatin1Char('.'));
    if (octets.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString& octet : octets) {
        bool ok = false;
        const uint byte = octet.toUInt(&ok);
        if (!ok || byte > 255)
            return std::nullopt;
        value = value << 8 | byte;
    }
    return value;
}

bool ipv4InRange(quint32 address, const QString& range) {
    const qsizetype slash = range.indexOf(QLatin1Char('/'));
    // With no slash, left(-1) gives the whole range and the prefix is 32: one exact address.
    const std::optional<quint32> network = ipv4(range.left(slash));
    if (!network)
        return false;
    bool ok = true;
    const int bits = slash < 0 ? 32 : range.mid(slash + 1).toInt(&ok);
    if (!ok || bits < 0 || bits > 32)
        return false;
    // A 32-bit shift by 32 is undefined, so prefix 0 takes the empty mask and matches every
    // address; /24 gives 0xFFFFFF00.
    const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
    return (address & mask) == (*network & mask);
}

// libcurl's reading of no_proxy: "*" alone names every host; otherwise a list separated by commas or
// spaces, where a name stands for itself and its subdomains and an IP address, or an IPv4 range with
// a prefix length, for the addresses it covers.
bool exemptFromProxy(QString host) {
    // The lower-case variable wins whenever it is set, even if it is empty.
    const QByteArray list = qEnvironmentVariableIsSet("no_proxy") ? qgetenv("no_proxy") : qgetenv("NO_PROXY");
    if (list.trimmed() == "*")
        return true;
    // The brackets round an IPv6 literal and a trailing root dot are dropped, so that the bare
    // name is compared.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    const std::optional<quint32> hostIpv4 = ipv4(host);
    const bool ipv6 = host.contains(QLatin1Char(':'));
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (QString entry : QString::fromUtf8(list).split(separators, Qt::SkipEmptyParts)) {
        // An IPv4 host matches only IPv4 entries and ranges; an IPv6 host matches only an exact
        // entry, ignoring case.
        if (hostIpv4) {
            if (ipv4InRange(*hostIpv4, entry))
                return true;
            continue;
        }
        if (ipv6) {
            if (host.compare(entry, Qt::CaseInsensitive) == 0)
                return true;
            continue;
        }
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (entry.endsWith(QLatin1Char('.')))
            entry.chop(1);
        if (!entry.isEmpty() && (host.compare(entry, Qt::CaseInsensitive) == 0 ||
                                 host.endsWith(QLatin1Char('.') + entry, Qt::CaseInsensitive)))
            return true;
    }
    return false;
}

} // namespace

// On any failure valid stays false and url keeps the text as given.
Address Address::parse(const QString& text) {
    Address address;
    address.url = text.toUtf8();
    const std::unique_ptr<CURLU, UrlFree> url(curl_url());
    // The flags libcurl itself reads an address given to a transfer with.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.url.constData(),
                             CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return address;
    const std::optional<QByteArray> user = piece(url.get(), CURLUPART_USER, CURLU_URLDECODE);
    const std::optional<QByteArray> password = piece(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    address.hasCredentials = user || password;
    address.user = user.value_or(QByteArray());
    address.password = password.value_or(QByteArray());
    // The credentials are removed before the whole address is read back, so url never carries
    // them.
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    const std::optional<QByteArray> plain = piece(url.get(), CURLUPART_URL, 0);
    const std::optional<QByteArray> scheme = piece(url.get(), CURLUPART_SCHEME, 0);
    const std::optional<QByteArray> host = piece(url.get(), CURLUPART_HOST, 0);
    if (!plain || !scheme || !host)
        return address;
    address.url = *plain;
    address.scheme = QString::fromUtf8(*scheme).toLower();
    address.host = QString::fromUtf8(*host);
    address.port = piece(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or(QByteArray()).toInt();
    address.valid = true;
    return address;
}

// An invalid address matches nothing, not even itself; scheme is already lower case.
bool Address::sameOrigin(const Address& other) const {
    return valid && other.valid && scheme == other.scheme && port == other.port &&
           host.compare(other.host, Qt::CaseInsensitive) == 0;
}

QString proxyHostFor(const Address& address) {
    if (!address.valid || exemptFromProxy(address.host))
        return {};
    // For https: https_proxy, then HTTPS_PROXY, then all_proxy, then ALL_PROXY; upper-case
    // HTTP_PROXY is never read.
    const QByteArray own = address.scheme.toLatin1() + "_proxy";
    QByteArray proxy;
    if (qEnvironmentVariableIsSet(own.constData()))
        proxy = qgetenv(own.constData());
    else if (own != "http_proxy" && qEnvironmentVariableIsSet(own.toUpper().constData()))
        proxy = qgetenv(own.toUpper().constData());
    else if (qEnvironmentVariableIsSet("all_proxy"))
        proxy = qgetenv("all_proxy");
    else
        proxy = qgetenv("ALL_PROXY");
    if (proxy.isEmpty())
        return {};
    const Address server = Address::parse(QString::fromUtf8(proxy));
    // A value libcurl cannot read as an address is returned as it stands.
    return server.valid ? server.host : QString::fromUtf8(proxy);
}

QString addressForDisplay(const QString& url) {
    // The authority runs from after "scheme://" (or from the start) to the first '/', '?' or '#', as
    // libcurl reads it; the user information ends at its last '@', so a password holding an '@' is
    // hidden whole.
    static const QRegularExpression schemePrefix(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const QRegularExpressionMatch scheme = schemePrefix.match(url);
    const qsizetype start = scheme.hasMatch() ? scheme.capturedLength() : 0;
    qsizetype end = start;
    while (end < url.size() && url[end] != QLatin1Char('/') && url[end] != QLatin1Char('?') &&
           url[end] != QLatin1Char('#'))
        ++end;
    if (end == start)
        return url;
    // Searching back from the authority's last character finds its last '@'; none at or after
    // start means there is no user information.
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < start)
        return url;
    // The first ':' of the authority splits user from password; a ':' after the '@' belongs to the
    // port, so the text is left as it is.
    const qsizetype colon = url.indexOf(QLatin1Char(':'), start);
    if (colon < 0 || colon > at)
        return url;
    // Without a user name nothing of the user information is left to show.
    if (colon == start)
        return url.left(start) + url.mid(at + 1);
    return url.left(colon) + url.mid(at);
}

} // namespace platform
