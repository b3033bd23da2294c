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

const QStringList kProgramFiles{QStringLiteral("working.jpg"), QStringLiteral("Database.mdb")};

// The program's own files that folder lacks.
QStringList missingIn(const QString& folder) {
    QStringList missing;
    for (const QString& name : kProgramFiles)
        if (!QFileInfo::exists(inFolder(folder, name)))
            missing << name;
    return missing;
}

bool holdsProgramFiles(const QString& folder) {
    return missingIn(folder).isEmpty();
}

// Which of the program's files are missing, where they were looked for, and what to do.
QString missingFilesText(const QString& executableFolder, const QString& installedData) {
    // A folder holding some of them is a program folder that lost the others.
    const QStringList besideMissing = missingIn(executableFolder);
    const bool programFolder = besideMissing.size() < kProgramFiles.size();
    const QStringList missing = programFolder ? besideMissing : missingIn(installedData);
    const QString names = missing.join(QStringLiteral(" and "));
    const QString verb = missing.size() == 1 ? QStringLiteral("is") : QStringLiteral("are");
    if (programFolder)
        return QStringLiteral("The program's %1 %2 missing from its folder %3. Copy %4 back from the "
                              "program's archive, or install the program again.")
            .arg(names, verb, executableFolder,
                 missing.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    return QStringLiteral("The program's %1 %2 missing: looked for beside the program in %3 and in %4. "
                          "Install the program again.")
        .arg(names, verb, executableFolder, installedData);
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
    ProgramFolders folders{
        own, userData, userCache, userConfig, inFolder(own, QStringLiteral("Database.mdb")), {}, {}};
    if (!beside && !holdsProgramFiles(installedData))
        folders.missingFiles = missingFilesText(executableFolder, installedData);
    return folders;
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
    if (!folders.missingFiles.isEmpty())
        throw RuntimeError(err::FileNotFound, folders.missingFiles);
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
