#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

namespace platform::picture {

// Decodes the first frame of a GIF 87a or 89a, one row at a time, area-averaged down to its shown
// size. Null image and problem set on failure, or once *stop is set.
QImage decodeGif(QByteArrayView bytes, QSize maxSize, QString& problem,
                 const std::atomic<bool>* stop = nullptr);

} // namespace platform::picture
