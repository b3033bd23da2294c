/*
 * Copies each plain file of the built program folder, found through QUENDRAL_PROGRAM_FOLDER, into
 * the temporary folder, except quendral-zedi. Subfolders stay behind.
 */
#include "programfoldercopy.h"

#include <QDir>
#include <QFile>

ProgramFolderCopy::ProgramFolderCopy() {
    const QDir built(builtProgramFolder());
    for (const QString& name : built.entryList(QDir::Files)) {
        if (name != QLatin1String("quendral-zedi"))
            QFile::copy(built.filePath(name), m_dir.filePath(name));
    }
}

QString ProgramFolderCopy::builtProgramFolder() {
    return qEnvironmentVariable("QUENDRAL_PROGRAM_FOLDER");
}
