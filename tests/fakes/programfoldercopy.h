#pragma once

#include <QString>
#include <QTemporaryDir>

// A program folder of a test's own: a temporary folder holding copies of the files the program reads
// beside its executable.
class ProgramFolderCopy {
public:
    ProgramFolderCopy();

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // The pristine program folder of the build, whose files the copies come from.
    static QString builtProgramFolder();

private:
    QTemporaryDir m_dir;
};
