#pragma once

#include "picture.h"

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

namespace platform::picture {

// Decodes the first frame of a GIF 87a or 89a through giflib, one row at a time, area-averaged down to
// its shown size. Nothing after the first frame's pixels is read: a picture whose first frame is whole
// is taken whatever follows it. Null image and problem set on failure, or once *stop is set.
QImage decodeGif(QByteArrayView bytes, QSize maxSize, QString& problem,
                 const std::atomic<bool>* stop = nullptr);

// Decodes every frame of a GIF, each laid over the frames before it as their disposal methods say
// (restore to background shows white, as the first frame's uncovered part does) and area-averaged at
// the first frame's shown size; the first frame is decodeGif's. Frames end at the trailer, or before a
// frame that is cut short or broken; once the frames would take more than budgetBytes at four bytes a
// pixel, the first frame alone is given. A GIF whose first frame fails, or a stop, gives no frame and
// sets problem, as decodeGif does.
Animation decodeGifAnimation(QByteArrayView bytes, QSize maxSize, QString& problem,
                             const std::atomic<bool>* stop, qint64 budgetBytes);

} // namespace platform::picture
