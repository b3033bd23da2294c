#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>

namespace feed {

// What the feed answers for one absolute address.
struct FeedAnswer {
    int status = 404;
    QByteArray contentType;
    QByteArray body;
};

// The answers of the local feed: the four camera stills (JPEG, with the time drawn in them), the
// weather banner (GIF) and the forecast page (HTML), each drawn for the given moment. Any other
// address gets a small 404 page; the feed never fetches anything itself.
FeedAnswer answerFor(const QString& url, const QDateTime& now);

QByteArray cameraPicture(int camera, const QDateTime& now);
// The same scene drawn at another size, as a camera with a far larger sensor would send it.
QByteArray cameraPicture(int camera, const QDateTime& now, const QSize& size);
QByteArray weatherBanner(const QDateTime& now);
QByteArray forecastPage(const QDateTime& now);

} // namespace feed
