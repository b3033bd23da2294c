#include "filereplace.h"

#include "filereplace_internal.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace platform {

namespace {

// Creates a file of its own beside path, with the permissions a file newly made there gets (the
// user's umask applies), under a name no other file has.
bool createBeside(const QString& path, QFile& file) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const quint32 tag = QRandomGenerator::global()->generate();
        file.setFileName(path + QStringLiteral(".%1").arg(tag, 8, 16, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        if (!file.exists())
            return false; // not a name taken: the folder refuses it
    }
    return false;
}

} // namespace

QString replaceFile(const QString& path, const QByteArray& bytes) {
    QFile file;
    if (!createBeside(path, file))
        return file.errorString();
    // The file it replaces keeps its permissions, as a file written over in place would.
    const QFileInfo replaced(path);
    bool written = file.write(bytes) == bytes.size() && file.flush();
    if (written && replaced.isFile())
        written = file.setPermissions(replaced.permissions());
    file.close();
    if (!written) {
        QString failure = file.errorString();
        file.remove();
        return failure;
    }
    const Replaced outcome = putInPlace(file.fileName(), path);
    // Where the old file was swapped out to the new one's name, or nothing was put in place, the
    // file under that name goes.
    if (!outcome.failure.isEmpty() || outcome.oldFileAt == Replaced::TemporaryName)
        QFile::remove(file.fileName());
    return outcome.failure;
}

} // namespace platform
