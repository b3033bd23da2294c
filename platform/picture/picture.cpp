#include "picture.h"

#include "gifdecoder.h"
#include "jpegdecoder.h"

namespace platform {

namespace {

bool isJpeg(QByteArrayView bytes) {
    return bytes.startsWith(QByteArrayView("\xFF\xD8\xFF", 3));
}

bool isGif(QByteArrayView bytes) {
    return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
}

QImage decodeOrExplain(QByteArrayView bytes, QSize maxSize, QString& problem, const std::atomic<bool>* stop) {
    if (maxSize.width() < 1 || maxSize.height() < 1) {
        problem = QStringLiteral("no room to show the picture in (%1x%2)")
                      .arg(maxSize.width())
                      .arg(maxSize.height());
        return {};
    }
    if (bytes.isEmpty()) {
        problem = QStringLiteral("the picture is empty");
        return {};
    }
    // Other formats are refused rather than handed to a general reader: the program shows JPEG
    // cameras and a GIF banner, and every further decoder is one more to trust with hostile input.
    if (isJpeg(bytes))
        return picture::decodeJpeg(bytes, maxSize, problem, stop);
    if (isGif(bytes))
        return picture::decodeGif(bytes, maxSize, problem, stop);
    problem = QStringLiteral("not a JPEG or GIF picture");
    return {};
}

} // namespace

QImage decodePicture(QByteArrayView bytes, QSize maxSize, QString* problem, const std::atomic<bool>* stop) {
    QString why;
    QImage decoded = decodeOrExplain(bytes, maxSize, why, stop);
    if (problem)
        *problem = why;
    return decoded;
}

} // namespace platform
