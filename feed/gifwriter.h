#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace feed {

// Encodes a picture as a single-frame GIF (89a) with a 256-colour table. The image data use LZW
// with a clear code before the code table would grow past 9 bits: larger than a packed GIF, but
// every decoder reads it and no compression code is needed.
QByteArray encodeGif(const QImage& picture);

// A valid GIF of one colour at any size up to 65535x65535, its LZW codes standing for as many pixels
// as the format lets them: about 1.5 MB for the largest, billions of pixels to decode. No camera of
// the feed sends it; tests hand it out as a hostile camera's answer.
QByteArray encodeLongRunGif(QSize size);

} // namespace feed
