#include "programfolders.h"

#include "platform/error/runtimeerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace platform {

namespace {

const QString kFolderName = QStringLiteral("quendral-zedi");

QString inFolder(const QString& folder, const QString& name) {
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

bool holdsProgramFiles(const QString& folder) {
    return QFileInfo::exists(inFolder(folder, QStringLiteral("working.jpg"))) &&
           QFileInfo::exists(inFolder(folder, QStringLiteral("Database.mdb")));
}

// Whether this user can make files in folder: tried, since permission bits say nothing of read-only
// mounts, and access rights other than the owner's.
bool writable(const QString& folder) {
    QTemporaryFile probe(inFolder(folder, QStringLiteral(".quendral-probe-XXXXXX")));
    return probe.open();
}

QString userFolder(QStandardPaths::StandardLocation location) {
    return inFolder(QStandardPaths::writableLocation(location), kFolderName);
}

} // namespace

ProgramFolders decideProgramFolders(const QString& executableFolder, const QString& installedData,
                                    const QString& userData, const QString& userCache,
                                    const QString& userConfig) {
    const bool beside = holdsProgramFiles(executableFolder);
    if (beside && writable(executableFolder))
        return ProgramFolders::portableIn(executableFolder);
    const QString own = beside ? executableFolder : installedData;
    return {own, userData, userCache, userConfig, inFolder(own, QStringLiteral("Database.mdb")), {}};
}

ProgramFolders systemProgramFolders() {
    const QString executableFolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    const QString installedData = QDir::toNativeSeparators(
        QDir::cleanPath(executableFolder + QStringLiteral("/" QUENDRAL_DATA_FROM_BIN)));
    return decideProgramFolders(
        executableFolder, installedData, userFolder(QStandardPaths::GenericDataLocation),
        userFolder(QStandardPaths::GenericCacheLocation), userFolder(QStandardPaths::GenericConfigLocation));
}

namespace {

// The user's copy of the initial Database.mdb, or why it cannot be made.
QString copyInitialDatabase(const ProgramFolders& folders) {
    if (!QDir().mkpath(folders.data))
        return QStringLiteral("the folder %1 cannot be made").arg(folders.data);
    const QString database = inFolder(folders.data, QStringLiteral("Database.mdb"));
    if (QFileInfo::exists(database))
        return {};
    // Copied whole under another name first, then renamed, which never replaces a file: a second
    // program starting at the same moment may have put its copy there already, and that one stays.
    QFile initial(folders.initialDatabase);
    if (!initial.open(QIODevice::ReadOnly))
        throw RuntimeError(
            err::FileNotFound,
            QStringLiteral("Cannot read '%1': %2").arg(folders.initialDatabase, initial.errorString()));
    const QByteArray bytes = initial.readAll();
    QTemporaryFile copy(database + QStringLiteral(".XXXXXX"));
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return QStringLiteral("%1 cannot be written: %2").arg(database, copy.errorString());
    copy.close();
    if (QFile::rename(copy.fileName(), database))
        copy.setAutoRemove(false);
    else if (!QFileInfo::exists(database))
        return QStringLiteral("%1 cannot be made").arg(database);
    return {};
}

} // namespace

void prepareUserFolders(ProgramFolders& folders) {
    if (folders.portable())
        return;
    QDir().mkpath(folders.captures);
    const QString problem = copyInitialDatabase(folders);
    if (problem.isEmpty())
        return;
    folders.dataProblem = problem;
    folders.data = QDir::toNativeSeparators(QFileInfo(folders.initialDatabase).absolutePath());
}

} // namespace platform
