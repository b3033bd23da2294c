/*
 * Copies every plain file from the folder named by QUENDRAL_PROGRAM_FOLDER into m_dir, except
 * quendral-zedi. Subfolders are not copied.
 */
#include "programfolder.h"

#include <QDir>
#include <QFile>

ProgramFolder::ProgramFolder() {
    const QDir built(builtProgramFolder());
    for (const QString& name : built.entryList(QDir::Files)) {
        if (name != QLatin1String("quendral-zedi"))
            QFile::copy(built.filePath(name), m_dir.filePath(name));
    }
}

QString ProgramFolder::builtProgramFolder() {
    return qEnvironmentVariable("QUENDRAL_PROGRAM_FOLDER");
}
