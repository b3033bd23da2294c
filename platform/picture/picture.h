#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <atomic>

namespace platform {

// What a thread decoding pictures may call: it touches nothing but the bytes and pictures it is given
// (and, for LoadPicture, the file), and needs no widget.
//
// Decodes a JPEG or GIF picture, its format told by its first bytes, no larger than it is shown: at
// most maxSize in each dimension, each dimension on its own (a picture control stretches whatever it
// gets to its own size), never larger than the picture itself. A larger picture is area-averaged down
// while it is read, so memory follows the size shown, never the size the picture declares.
// A JPEG whose Exif orientation says its camera stored it turned or mirrored is shown as the camera
// was held, as browsers and viewers show it; maxSize bounds it as shown.
// The result is Format_RGB32; a GIF's transparent pixels, and any part of the picture its first frame
// leaves uncovered, come out white. On failure the image is null and *problem, if given, says why in
// plain words (the picture is cut short, corrupt, too large, or not a JPEG or GIF picture); on success
// *problem is emptied.
// When stop is given, decoding looks at it as it goes: once it is set, decoding ends at once with a
// null image, the problem being that it was stopped.
QImage decodePicture(QByteArrayView bytes, QSize maxSize, QString* problem = nullptr,
                     const std::atomic<bool>* stop = nullptr);

// A picture as it is played: frames shown one after the other, each for its delay, over and over. A
// still picture has one frame.
struct Animation {
    QList<QImage> frames;
    QList<int> delaysMs; // how long each frame is shown, at least 20 ms when there are several
    bool isAnimated() const { return frames.size() > 1; }
};

// Decoded frames of one animation take at most this much memory, four bytes a pixel.
constexpr qint64 kAnimationBudgetBytes = qint64(8) * 1024 * 1024;

// Decodes a picture as decodePicture does, and every frame of a GIF of several, each at the first
// frame's shown size: a GIF's later frames are laid over the ones before them, and end before a frame
// that is cut short or broken; a GIF whose frames would take more than budgetBytes gives its first
// frame alone. On failure, or once stopped, there is no frame and *problem says why.
Animation decodeAnimation(QByteArrayView bytes, QSize maxSize, QString* problem = nullptr,
                          const std::atomic<bool>* stop = nullptr,
                          qint64 budgetBytes = kAnimationBudgetBytes);

// Decodes a JPEG or GIF picture from the file's content, whatever the file is called, no larger than
// shownSize in each dimension. Throws a run-time error when the file cannot be read or holds no
// picture that can be shown.
QImage LoadPicture(const QString& path, QSize shownSize);

// A picture as a picture control holds it when shown at shownSize, device pixels: stretched smoothly
// to that size; one already of that size, or a null one, as it is.
QImage stretchedTo(const QImage& picture, QSize shownSize);

} // namespace platform
