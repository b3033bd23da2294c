#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

namespace platform::picture {

// Decodes a JPEG at the smallest DCT scale not below its shown size, then area-averages it down,
// reading one scanline at a time. Nothing after the last scanline is read: a picture whose every row
// is decoded from its own data is taken without its end marker. Null image and problem set on
// failure, or once *stop is set.
QImage decodeJpeg(QByteArrayView bytes, QSize maxSize, QString& problem,
                  const std::atomic<bool>* stop = nullptr);

} // namespace platform::picture
