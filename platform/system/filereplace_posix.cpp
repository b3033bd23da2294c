#include "filereplace_internal.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

namespace platform {

Replaced putInPlace(const QString& complete, const QString& target) {
    const QByteArray from = QFile::encodeName(complete);
    const QByteArray to = QFile::encodeName(target);
#ifdef RENAME_EXCHANGE
    // A file renamed over another makes ext4 allocate its blocks and start writing them out at once,
    // within the rename: about a millisecond here, and longer on a busy disk. Swapping the two names
    // is the same one step for whoever opens target, without that cost; the old file, now under the
    // complete file's name, is then removed. Only a regular file is swapped: a folder or anything
    // else at target is left to rename's own refusal, and so is a file system that cannot swap names.
    struct stat existing = {};
    if (::lstat(to.constData(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return {{}, Replaced::TemporaryName};
#endif
    if (std::rename(from.constData(), to.constData()) != 0)
        return {QString::fromLocal8Bit(std::generic_category().message(errno)), Replaced::Gone};
    return {};
}

} // namespace platform
