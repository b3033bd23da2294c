#include "picture.h"

#include "gifdecoder.h"
#include "jpegdecoder.h"

#include "platform/error/runtimeerror.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QTransform>

namespace platform {

namespace {

bool isJpeg(QByteArrayView bytes) {
    return bytes.startsWith(QByteArrayView("\xFF\xD8\xFF", 3));
}

bool isGif(QByteArrayView bytes) {
    return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
}

// How a camera that stored its picture turned or mirrored says to show it (its Exif orientation), as
// Qt's JPEG reader reads it from the header alone.
QImageIOHandler::Transformations jpegOrientation(QByteArrayView bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    return reader.transformation();
}

// The decoded picture shown as the orientation says: mirrored first, then turned a quarter clockwise.
QImage oriented(const QImage& picture, QImageIOHandler::Transformations orientation) {
    if (orientation == QImageIOHandler::TransformationRotate270)
        return picture.transformed(QTransform().rotate(270));
    QImage shown = picture.mirrored(orientation.testFlag(QImageIOHandler::TransformationMirror),
                                    orientation.testFlag(QImageIOHandler::TransformationFlip));
    if (orientation.testFlag(QImageIOHandler::TransformationRotate90))
        shown = shown.transformed(QTransform().rotate(90));
    return shown;
}

// A JPEG as its camera was held: decoded to the shown size turned back, then turned.
QImage decodeOrientedJpeg(QByteArrayView bytes, QSize maxSize, QString& problem,
                          const std::atomic<bool>* stop) {
    const QImageIOHandler::Transformations orientation = jpegOrientation(bytes);
    const bool quarterTurn = orientation.testFlag(QImageIOHandler::TransformationRotate90);
    QImage decoded = picture::decodeJpeg(bytes, quarterTurn ? maxSize.transposed() : maxSize, problem, stop);
    if (decoded.isNull() || orientation == QImageIOHandler::TransformationNone)
        return decoded;
    return oriented(decoded, orientation);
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
        return decodeOrientedJpeg(bytes, maxSize, problem, stop);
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

Animation decodeAnimation(QByteArrayView bytes, QSize maxSize, QString* problem,
                          const std::atomic<bool>* stop, qint64 budgetBytes) {
    QString why;
    Animation animation;
    if (isGif(bytes) && maxSize.width() >= 1 && maxSize.height() >= 1) {
        animation = picture::decodeGifAnimation(bytes, maxSize, why, stop, budgetBytes);
    } else if (QImage still = decodeOrExplain(bytes, maxSize, why, stop); !still.isNull()) {
        animation.frames.append(still);
        animation.delaysMs.append(0);
    }
    if (problem)
        *problem = why;
    return animation;
}

QImage LoadPicture(const QString& path, QSize shownSize) {
    QFile file(path);
    if (!QFileInfo(path).isFile())
        throw RuntimeError(err::FileNotFound, QStringLiteral("File not found: %1").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(err::PathFileAccess,
                           QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QString problem;
    QImage picture = decodePicture(file.readAll(), shownSize, &problem);
    if (picture.isNull())
        throw RuntimeError(err::InvalidPicture,
                           QStringLiteral("Invalid picture: %1 (%2)").arg(path, problem));
    return picture;
}

QImage stretchedTo(const QImage& picture, QSize shownSize) {
    if (picture.isNull() || picture.size() == shownSize || shownSize.isEmpty())
        return picture;
    return picture.scaled(shownSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace platform
