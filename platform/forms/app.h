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
    static QIcon icon(); // the program icon: a 32x32 and a 16x16 image, 16 colours each
};

} // namespace platform
