/*
 * Test helpers that read and write a SQLite database file directly and put faults on it: a second
 * connection holding an exclusive transaction, a file made unwritable, or a file renamed away.
 * Each fault is a DatabaseFault whose undo lambda runs at destruction and reverses it. Only
 * readOnly can report failure, by returning null.
 */
#include "databasefile.h"

#include <QFile>

#include <sqlite3.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

QString storedVacationDate(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    // Only the first row the query yields is read, and the result is empty text when there is
    // none.
    sqlite3_prepare_v2(db, "SELECT Date FROM VacationDate WHERE ID > 0", -1, &stmt, nullptr);
    QString date;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        date = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return date;
}

void execOnDatabase(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

std::unique_ptr<DatabaseFault> DatabaseFault::lockedByAnotherProgram(const QString& path) {
    sqlite3* other = nullptr;
    sqlite3_open(path.toUtf8().constData(), &other);
    // BEGIN EXCLUSIVE takes the database's write lock and keeps it until the undo rolls back and
    // closes this connection.
    sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    return std::make_unique<DatabaseFault>([other] {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    });
}

namespace {

bool setImmutable(const QString& path, bool immutable) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Only the immutable bit changes; the other inode flags read above are kept.
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

} // namespace

std::unique_ptr<DatabaseFault> DatabaseFault::readOnly(const QString& path) {
    QFile file(path);
    const QFile::Permissions permissions = file.permissions();
    const QFile::Permissions exec = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    // Every write permission is removed and read is given to all, while the execute bits stay, so
    // a folder can still be entered.
    file.setPermissions((permissions & exec) | QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const bool superuser = ::geteuid() == 0;
    // The superuser ignores permission bits, so the file is also made immutable. When that fails,
    // the old permissions are put back and null tells the test the fault cannot be made.
    if (superuser && !setImmutable(path, true)) {
        file.setPermissions(permissions);
        return nullptr;
    }
    return std::make_unique<DatabaseFault>([path, permissions, superuser] {
        if (superuser)
            setImmutable(path, false);
        QFile::setPermissions(path, permissions);
    });
}

std::unique_ptr<DatabaseFault> DatabaseFault::gone(const QString& path) {
    const QString away = path + QStringLiteral(".away");
    QFile::rename(path, away);
    return std::make_unique<DatabaseFault>([path, away] { QFile::rename(away, path); });
}
