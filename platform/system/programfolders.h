#pragma once

#include <QString>

namespace platform {

// Where the program's files are, each folder as the platform writes it, without a trailing separator.
// A portable program folder holds them all. An installed program reads its own files from its
// installed data folder and keeps each user's files in that user's folders.
struct ProgramFolders {
    QString pictures; // working.jpg
    QString data;     // Database.mdb, with the user's vacation date
    QString captures; // the capture files
    QString settings; // quendral-zedi.ini, the user's camera list
    // Installed: the Database.mdb copied into data at the user's first start. Empty when portable.
    QString initialDatabase;
    // Why the user's data folder cannot hold the date, in words a user understands; data is then the
    // installed folder, whose Database.mdb is only read. Empty when the date can be kept.
    QString dataProblem;
    // Which of the program's own files were found nowhere, where they were looked for and what to do;
    // empty when they are there.
    QString missingFiles;

    bool portable() const { return initialDatabase.isEmpty(); }
    // Every file in one folder: a program folder of the portable kind.
    static ProgramFolders portableIn(const QString& folder) {
        return {folder, folder, folder, folder, {}, {}, {}};
    }
};

// The executable's folder when it holds working.jpg and Database.mdb and the user can write it.
// Otherwise the program is installed: its own files are beside the executable when they are there (a
// program folder the user cannot write), else in installedData; the user's are in userData, userCache
// and userConfig.
ProgramFolders decideProgramFolders(const QString& executableFolder, const QString& installedData,
                                    const QString& userData, const QString& userCache,
                                    const QString& userConfig);

// The decision for this process: its executable's folder, the installed data folder beside it and
// the user's data, cache and settings folders of the desktop (XDG_DATA_HOME, XDG_CACHE_HOME and
// XDG_CONFIG_HOME).
ProgramFolders systemProgramFolders();

// Makes an installed program's user folders and copies the initial Database.mdb into the data folder
// unless one is there: a saved date is never overwritten. A data folder that cannot be made or
// written does not stop the program: folders.data becomes the installed folder, read only, and
// folders.dataProblem says why. Throws a run-time error with folders.missingFiles when that is set,
// and one naming the initial Database.mdb when it cannot be read. A capture folder that cannot be made
// is left for the camera wall to report per picture.
void prepareUserFolders(ProgramFolders& folders);

} // namespace platform
