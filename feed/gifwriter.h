#pragma once

#include <QByteArray>
#include <QImage>

namespace feed {

// Encodes a picture as a single-frame GIF (89a) with a 256-colour table. The image data use LZW
// with a clear code before the code table would grow past 9 bits: larger than a packed GIF, but
// every decoder reads it and no compression code is needed.
QByteArray encodeGif(const QImage& picture);

} // namespace feed
