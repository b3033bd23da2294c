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

} // namespace camera
