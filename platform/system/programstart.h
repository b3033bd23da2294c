#pragma once

#include <QString>

namespace platform {

// Window style of a started program: a normal window that receives the focus.
constexpr int ShowNormalFocus = 1;

// The runtime's program start and directory listing.
class ProgramStart {
public:
    virtual ~ProgramStart() = default;

    // Starts the program at path, the whole text being the program's path (no shell, no arguments),
    // and returns its task number at once, without waiting for it. Throws a run-time error when the
    // program cannot be started.
    virtual qint64 start(const QString& path, int windowStyle) = 0;
    // The name (without folder) of the ordinary file at path: not a folder, not hidden. Empty text
    // when there is none.
    virtual QString listFile(const QString& path) = 0;
};

// The system's own program start.
class SystemProgramStart final : public ProgramStart {
public:
    qint64 start(const QString& path, int windowStyle) override;
    QString listFile(const QString& path) override;
};

} // namespace platform
