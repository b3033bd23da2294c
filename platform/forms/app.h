#pragma once

#include <QIcon>
#include <QString>

namespace platform {

// What the program knows about itself: version numbers from the build, and its own folder.
class App {
public:
    static int Major();
    static int Minor();
    static QString title(); // the project name, used where a message box gets no title
    // The executable's folder, without a trailing separator except at the root.
    static QString Path();
    // The program icon: the windows' own 32x32 and 16x16 images, 16 colours each, and the same design
    // at 22, 24, 48, 64, 128 and 256 pixels.
    static QIcon icon();
};

} // namespace platform
