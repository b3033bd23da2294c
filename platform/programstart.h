#pragma once

#include <QString>

namespace platform {

// Window styles of a started program.
constexpr int ShowHidden = 0;
constexpr int ShowNormalFocus = 1;
constexpr int ShowMinimizedFocus = 2;
constexpr int ShowMaximizedFocus = 3;
constexpr int ShowNormalNoFocus = 4;
constexpr int ShowMinimizedNoFocus = 6;

// Attributes of the directory listing; 0 lists ordinary files only.
constexpr int AttrNormal = 0;
constexpr int AttrHidden = 2;
constexpr int AttrDirectory = 16;

// The runtime's program start and directory listing.
class ProgramStart {
public:
    virtual ~ProgramStart() = default;

    // Starts the program at path, the whole text being the program's path (no shell, no arguments),
    // and returns its task number at once, without waiting for it. Throws a run-time error when the
    // program cannot be started.
    virtual qint64 Shell(const QString& path, int windowStyle) = 0;
    // The name (without folder) of the first entry matching pattern, a path whose last part may hold
    // the wildcards * and ?; empty text when nothing matches.
    virtual QString Dir(const QString& pattern, int attributes) = 0;

    // The program start in use: the system's, unless a test put one of its own in place.
    static ProgramStart& instance();
    // nullptr restores the system's.
    static void setInstance(ProgramStart* start);
    static ProgramStart& system();
};

qint64 Shell(const QString& path, int windowStyle);
QString Dir(const QString& pattern, int attributes = AttrNormal);

} // namespace platform
