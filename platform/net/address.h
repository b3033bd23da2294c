#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// An address as libcurl reads it, with its user name and password taken out: libcurl is given the
// rest, and the credentials only for the requests that may carry them.
struct Address {
    bool valid = false;
    QByteArray url; // without user name and password; the text as given when not valid
    QString scheme; // lower case
    QString host;
    int port = 0; // the scheme's own when the address names none
    bool hasCredentials = false;
    QByteArray user; // decoded
    QByteArray password;

    // A scheme-less address is taken as http, as libcurl does.
    static Address parse(const QString& text);
    bool sameOrigin(const Address& other) const;
};

// The host name of the proxy libcurl takes from the environment for an address, as libcurl chooses
// it (<scheme>_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY, unless no_proxy or NO_PROXY names the
// host); empty when the address is reached directly. It only words failures: libcurl itself decides.
QString proxyHostFor(const Address& address);

} // namespace platform
