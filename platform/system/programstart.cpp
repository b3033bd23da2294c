/*
 * Starts programs and lists single files for the runtime. Each path is checked before the system
 * sees it: an empty path, a window style other than ShowNormalFocus and a code-0 character each
 * become a run-time error. The window style is passed on through applyWindowStyle.
 */
#include "programstart.h"

#include "programstart_internal.h"

#include "platform/error/runtimeerror.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace platform {

namespace {

// Each code-0 character is shown as a backslash and 0, so the error message names the whole path.
QString printable(QString text) {
    return text.replace(QChar(0), QStringLiteral("\\0"));
}

} // namespace

qint64 SystemProgramStart::start(const QString& path, int windowStyle) {
    if (path.isEmpty())
        throw RuntimeError(err::InvalidArgument,
                           QStringLiteral("Invalid procedure call or argument: no program to start"));
    if (windowStyle != ShowNormalFocus)
        throw RuntimeError(
            err::InvalidArgument,
            QStringLiteral("Invalid procedure call or argument: window style %1").arg(windowStyle));
    // A character of code 0 would silently cut the path short and start some other program.
    if (path.contains(QChar(0)))
        throw RuntimeError(err::BadFileName, QStringLiteral("Bad file name: %1").arg(printable(path)));
    QProcess process;
    process.setProgram(path);
    // The started program gets the null device as input, so it never reads this process's input.
    process.setStandardInputFile(QProcess::nullDevice());
    applyWindowStyle(process, windowStyle);
    qint64 task = 0;
    // startDetached leaves the program running on its own and writes its process id into task;
    // when it fails, errorString says why.
    if (!process.startDetached(&task))
        throw RuntimeError(err::ProgramStart,
                           QStringLiteral("Cannot start %1: %2").arg(path, process.errorString()));
    return task;
}

QString SystemProgramStart::listFile(const QString& path) {
    if (path.contains(QChar(0)))
        throw RuntimeError(err::BadFileName, QStringLiteral("Bad file name: %1").arg(printable(path)));
    // Native separators become '/' before the path is examined, and a folder, a hidden file or a
    // missing path gives empty text.
    const QFileInfo entry(QDir::fromNativeSeparators(path));
    return entry.isFile() && !entry.isHidden() ? entry.fileName() : QString();
}

} // namespace platform
