#pragma once

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace camera {

// A picture the wall draws in place of a fresh capture, and the words drawn on it, a line each.
struct MarkedPicture {
    QImage picture;
    QStringList words;
};

// The last good picture of a source that failed, scaled to the control's size, with a band across
// it saying that it is not current and since when.
MarkedPicture markedNotCurrent(const QImage& lastGood, QSize size, qreal devicePixelRatio,
                               const QDateTime& since, const QDateTime& now);

// What a control shows when there is no usable picture of its source at all: a crossed-out lens above
// the words what.
MarkedPicture unavailablePicture(QSize size, qreal devicePixelRatio, const QString& what);

// "since 17:42:05" today, "since 11 Dec 2026 17:42" on another day.
QString sinceText(const QDateTime& since, const QDateTime& now);

// When a picture was made, in local time: "14:02" on now's day, "11 Dec 14:02" on another day of the
// same year or of the last 300 days, "11 Dec 2025 14:02" further back. A time after now, a server's
// clock ahead of this machine's, reads the same way. An invalid time gives an empty text.
QString madeText(const QDateTime& made, const QDateTime& now);

// How long ago a picture was made, in whole units: "just now" under a minute and for a time after now,
// "3 minutes ago" under an hour, "2 hours ago" under a day, then "3 days ago". An invalid time gives
// an empty text.
QString agoText(const QDateTime& made, const QDateTime& now);

// "unchanged since 12:40", the time as madeText gives it; for a picture a server keeps sending the
// same. An invalid time gives an empty text.
QString unchangedText(const QDateTime& since, const QDateTime& now);

// A picture's age in words for a screen reader: "picture from 14:02, 3 minutes ago". An invalid time
// gives an empty text.
QString ageDescription(const QDateTime& made, const QDateTime& now);

} // namespace camera
