#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

namespace platform::picture {

// Decodes a JPEG at the smallest DCT scale not below its shown size, then area-averages it down,
// reading one scanline at a time. Null image and problem set on failure.
QImage decodeJpeg(QByteArrayView bytes, QSize maxSize, QString& problem);

} // namespace platform::picture
