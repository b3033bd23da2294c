#pragma once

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

} // namespace platform::picture
