#pragma once

#include "inet.h"

#include <QString>

namespace platform {

// What libcurl and the transfer tell of a transfer that failed.
struct FailureFacts {
    int curlResult = 0;
    QString reason;           // libcurl's error text
    long connectStatus = 0;   // the proxy's answer to CONNECT, 0 without one
    long osError = 0;         // the system's error number of a failed connect
    bool requestSent = false; // the connection stood and the request had gone out
    qint64 elapsedMs = 0;     // since the first request for the address
    bool overCap = false;     // the body grew past Limits::maxBodyBytes
    QString host;             // of the address being fetched
    QString proxyHost;        // of the proxy used for it, empty without one
};

// The cause in a few words a user understands, without the address.
QString wordsFor(const FailureFacts& facts, const Inet::Limits& limits);

// "12 s", "0.4 s": a limit given in milliseconds.
QString secondsText(qint64 ms);
// "32 MiB", "100000 bytes".
QString sizeText(qint64 bytes);

} // namespace platform
