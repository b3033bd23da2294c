#pragma once

#include <QString>

// Direct access to a database file, beside the program's own data control, for tests that set up
// or check what the file holds.
QString storedVacationDate(const QString& path); // the Date text of the first row with ID > 0
void execOnDatabase(const QString& path, const char* sql);

#include <functional>
#include <memory>

// A fault put on a database file (or, for readOnly, any file or folder) for as long as the object
// lives; the file is as before afterwards.
class DatabaseFault {
public:
    // Another program holds the file's write lock.
    static std::unique_ptr<DatabaseFault> lockedByAnotherProgram(const QString& path);
    // This user cannot write the file, or make files in the folder. Null where the file system cannot do that
    // for this user (the superuser writes files without write permission; only an immutable file stops it).
    static std::unique_ptr<DatabaseFault> readOnly(const QString& path);
    // The file is no longer there.
    static std::unique_ptr<DatabaseFault> gone(const QString& path);

    explicit DatabaseFault(std::function<void()> undo) : m_undo(std::move(undo)) {}
    ~DatabaseFault() { m_undo(); }
    DatabaseFault(const DatabaseFault&) = delete;
    DatabaseFault& operator=(const DatabaseFault&) = delete;

private:
    std::function<void()> m_undo;
};
