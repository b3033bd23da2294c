/*
 * Starts programs and finds directory entries through a replaceable ProgramStart whose default is
 * a static SystemProgramStart, and the free functions Shell and Dir forward to whichever instance
 * is set. Shell checks the path and window style and refuses a code 0 character. It then starts
 * the program detached, reading from the null device and, on Windows, using the requested show
 * command. Dir splits the pattern at its last slash into folder and name, then looks a plain name
 * up directly or lists the folder by name for a wildcard name.
 */
#include "programstart.h"

#include "runtimeerror.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace platform {

namespace {

// Set by setInstance and held but never deleted; while null, the static system instance answers.
ProgramStart* current = nullptr;

bool validWindowStyle(int style) {
    // Accepts 0 to 4 and 6; 5 has no style constant and is refused.
    return (style >= ShowHidden && style <= ShowNormalNoFocus) || style == ShowMinimizedNoFocus;
}

bool hasWildcards(const QString& name) {
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

#ifdef Q_OS_WIN
// ShowNormalFocus and any other accepted style fall to SW_SHOWNORMAL.
WORD showCommand(int style) {
    switch (style) {
    case ShowHidden:
        return SW_HIDE;
    case ShowMinimizedFocus:
        return SW_SHOWMINIMIZED;
    case ShowMaximizedFocus:
        return SW_SHOWMAXIMIZED;
    case ShowNormalNoFocus:
        return SW_SHOWNOACTIVATE;
    case ShowMinimizedNoFocus:
        return SW_SHOWMINNOACTIVE;
    default:
        return SW_SHOWNORMAL;
    }
}
#endif

class SystemProgramStart final : public ProgramStart {
public:
    qint64 Shell(const QString& path, int windowStyle) override {
        if (path.isEmpty())
            throw RuntimeError(err::InvalidArgument,
                               QStringLiteral("Invalid procedure call or argument: no program to start"));
        if (!validWindowStyle(windowStyle))
            throw RuntimeError(
                err::InvalidArgument,
                QStringLiteral("Invalid procedure call or argument: window style %1").arg(windowStyle));
        // A character of code 0 would silently cut the path short and start some other program.
        if (path.contains(QChar(0)))
            throw RuntimeError(err::BadFileName, QStringLiteral("Bad file name: %1").arg(printable(path)));
        QProcess process;
        process.setProgram(path);
        process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
        // wShowWindow is honoured only when STARTF_USESHOWWINDOW is set, so both are filled in as
        // the process is created.
        process.setCreateProcessArgumentsModifier([windowStyle](QProcess::CreateProcessArguments* arguments) {
            arguments->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
            arguments->startupInfo->wShowWindow = showCommand(windowStyle);
        });
#endif
        // startDetached fills task with the started process's id, which is returned without
        // waiting.
        qint64 task = 0;
        if (!process.startDetached(&task))
            throw RuntimeError(err::ProgramStart,
                               QStringLiteral("Cannot start %1: %2").arg(path, process.errorString()));
        return task;
    }

    QString Dir(const QString& pattern, int attributes) override {
        if (pattern.contains(QChar(0)))
            throw RuntimeError(err::BadFileName, QStringLiteral("Bad file name: %1").arg(printable(pattern)));
        const QString path = QDir::fromNativeSeparators(pattern);
        const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
        const QString folder = cut < 0 ? QStringLiteral(".") : path.left(cut + 1);
        QString name = path.mid(cut + 1);
        if (name.isEmpty())
            name = QStringLiteral("*");

        if (!hasWildcards(name)) {
            // A plain name is looked up directly, and accepted then applies the same folder and
            // hidden rules that the listing filters apply.
            const QFileInfo entry(QDir(folder), name);
            return entry.exists() && accepted(entry, attributes) ? entry.fileName() : QString();
        }
        QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot;
        if (attributes & AttrDirectory)
            filters |= QDir::Dirs;
        if (attributes & AttrHidden)
            filters |= QDir::Hidden;
#ifndef Q_OS_WIN
        filters |= QDir::CaseSensitive;
#endif
        // Files are always listed; sorting by name makes the first entry the alphabetically first
        // match.
        const QFileInfoList entries = QDir(folder).entryInfoList({name}, filters, QDir::Name);
        return entries.isEmpty() ? QString() : entries.first().fileName();
    }

private:
    // A folder needs AttrDirectory, a hidden entry needs AttrHidden, and anything that is neither
    // a file nor a folder is refused.
    static bool accepted(const QFileInfo& entry, int attributes) {
        if (entry.isDir() && !(attributes & AttrDirectory))
            return false;
        if (!entry.isDir() && !entry.isFile())
            return false;
        return !entry.isHidden() || (attributes & AttrHidden);
    }

    // Shows each code 0 character as \0 so the error message keeps the whole name.
    static QString printable(QString text) {
        return text.replace(QChar(0), QStringLiteral("\\0"));
    }
};

} // namespace

ProgramStart& ProgramStart::instance() {
    return current ? *current : system();
}

void ProgramStart::setInstance(ProgramStart* start) {
    current = start;
}

ProgramStart& ProgramStart::system() {
    static SystemProgramStart start;
    return start;
}

qint64 Shell(const QString& path, int windowStyle) {
    return ProgramStart::instance().Shell(path, windowStyle);
}

QString Dir(const QString& pattern, int attributes) {
    return ProgramStart::instance().Dir(pattern, attributes);
}

} // namespace platform
