#include "filereplace.h"

#include "filereplace_internal.h"

#include <QTemporaryFile>

namespace platform {

QString replaceFile(const QString& path, const QByteArray& bytes) {
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return file.errorString();
    file.close();
    const Replaced replaced = putInPlace(file.fileName(), path);
    if (!replaced.failure.isEmpty())
        return replaced.failure;
    // Where the old file was swapped out to the new one's name, the temporary file's removal takes it.
    file.setAutoRemove(replaced.oldFileAt == Replaced::TemporaryName);
    return {};
}

} // namespace platform
