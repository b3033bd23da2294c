#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace platform {

constexpr int PointerDefault = 0;
constexpr int PointerHourglass = 11;
// The arrow with an hourglass: the program works in the background and takes input meanwhile.
constexpr int PointerArrowHourglass = 13;

// The pointer shape over all of the program's windows: 11 hourglass, 0 default.
class Screen {
public:
    static void setMousePointer(int pointer);
    static int MousePointer();
};

// Decodes a JPEG or GIF picture from the file's content, whatever the file is called, no larger than
// shownSize in each dimension. Throws a run-time error when the file cannot be read or holds no
// picture that can be shown.
QImage LoadPicture(const QString& path, QSize shownSize);

} // namespace platform
