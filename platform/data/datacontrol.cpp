/*
 * Opens an SQLite file named by the connection string, runs the record source once and keeps every
 * resulting row in memory for reading and writing back. Adodc::Refresh drops any earlier file and
 * rows, opens and checks the file, then readRows fills the Recordset with column names, date flags
 * and each row's values. Field reads and assigns values of the current row; Recordset::Update
 * writes the assigned ones back in one UPDATE that finds the row by all the values first read,
 * then makes the written values the new originals. A fresh read leaves no current row, so
 * MoveFirst must come before Fields or Update.
 */
#include "datacontrol.h"

#include "platform/error/runtimeerror.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace platform {

namespace {

// Short and bounded: the user-interface thread waits this long for another program's lock.
constexpr int BusyTimeoutMs = 1000;

// Owns a prepared statement and finalizes it however the scope is left.
class Statement {
public:
    // Keeps the prepare result so that prepared() can tell a failed prepare, and an empty
    // statement, for which SQLite leaves the handle null, from a usable one.
    Statement(sqlite3* db, const QString& sql) {
        const QByteArray text = sql.toUtf8();
        m_result = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr);
    }
    // sqlite3_finalize accepts a null handle, so a failed prepare needs no separate path.
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const { return m_result == SQLITE_OK && m_stmt; }
    int result() const { return m_result; }
    sqlite3_stmt* get() const { return m_stmt; }
    // Each step's code is kept so that result(), after a loop ends, shows whether it stopped at
    // SQLITE_DONE or on an error.
    int step() { return m_result = sqlite3_step(m_stmt); }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_result = SQLITE_OK;
};

// Wraps a name in double quotes and doubles any quote inside it: my"x becomes "my""x", so any
// table or column name can go into SQL text.
QString quoted(const QString& identifier) {
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// DATETIME, date and TIMESTAMP all count, as the test ignores case; an expression column has no
// declared type and so never counts.
bool isDateType(const char* declared) {
    const QString type = QString::fromUtf8(declared ? declared : "").toUpper();
    return type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME"));
}

} // namespace

// A value exactly as the file holds it, kept to find the row again when it is written.
struct Recordset::Stored {
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;

    // The type is read before the value, so no conversion changes it; text and blob bytes are
    // copied at once, as SQLite's pointers to them last only until the next step.
    static Stored read(sqlite3_stmt* stmt, int column) {
        Stored value;
        value.type = sqlite3_column_type(stmt, column);
        switch (value.type) {
        case SQLITE_INTEGER:
            value.integer = sqlite3_column_int64(stmt, column);
            break;
        case SQLITE_FLOAT:
            value.real = sqlite3_column_double(stmt, column);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void* data = value.type == SQLITE_TEXT
                                   ? static_cast<const void*>(sqlite3_column_text(stmt, column))
                                   : sqlite3_column_blob(stmt, column);
            value.bytes = QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(stmt, column));
            break;
        }
        default:
            break;
        }
        return value;
    }

    // Converts a value to be written: every number becomes REAL, even a whole one, and a date
    // becomes the text from toIsoText, so dates reach the file as text.
    static Stored from(const Variant& variant) {
        Stored value;
        switch (variant.type()) {
        case Variant::Type::Null:
            break;
        case Variant::Type::Text:
            value.type = SQLITE_TEXT;
            value.bytes = variant.text().toUtf8();
            break;
        case Variant::Type::Number:
            value.type = SQLITE_FLOAT;
            value.real = variant.number();
            break;
        case Variant::Type::Date:
            value.type = SQLITE_TEXT;
            value.bytes = toIsoText(variant.number()).toUtf8();
            break;
        }
        return value;
    }

    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the statement does not depend on this value
    // staying alive; NULL and any unknown type bind as NULL.
    void bind(sqlite3_stmt* stmt, int index) const {
        switch (type) {
        case SQLITE_INTEGER:
            sqlite3_bind_int64(stmt, index, integer);
            break;
        case SQLITE_FLOAT:
            sqlite3_bind_double(stmt, index, real);
            break;
        case SQLITE_TEXT:
            sqlite3_bind_text(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        case SQLITE_BLOB:
            sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        default:
            sqlite3_bind_null(stmt, index);
            break;
        }
    }

    // Text in a date column becomes a date only when fromIsoText accepts it, and stays text
    // otherwise; integers and reals both become numbers.
    Variant toVariant(bool dateColumn) const {
        switch (type) {
        case SQLITE_INTEGER:
            return Variant::fromNumber(double(integer));
        case SQLITE_FLOAT:
            return Variant::fromNumber(real);
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const QString text = QString::fromUtf8(bytes);
            DateValue date = 0;
            if (dateColumn && fromIsoText(text, date))
                return Variant::fromDate(date);
            return Variant::fromText(text);
        }
        default:
            return Variant();
        }
    }
};

// All three have one entry per column: original finds the row in the file again, values is what
// Field reads and assigns, and assigned marks what Update must write.
struct Recordset::Row {
    std::vector<Stored> original;
    std::vector<Variant> values;
    std::vector<bool> assigned;
};

Variant Field::Value() const {
    return m_recordset.currentRow().values.at(std::size_t(m_column));
}

// Changes only the row in memory; the file is untouched until Update.
Field& Field::operator=(const Variant& value) {
    Recordset::Row& row = m_recordset.currentRow();
    row.values.at(std::size_t(m_column)) = value;
    row.assigned.at(std::size_t(m_column)) = true;
    return *this;
}

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

// An m_current of -1 makes currentRow throw until MoveFirst is called.
void Recordset::clear() {
    m_table.clear();
    m_columns.clear();
    m_dateColumns.clear();
    m_rows.clear();
    m_current = -1;
}

void Recordset::MoveFirst() {
    if (m_rows.empty())
        throw RuntimeError(err::NoCurrentRecord,
                           QStringLiteral("No current record: the record source returned no rows from '%1'")
                               .arg(m_owner->dataSource()));
    m_current = 0;
}

Recordset::Row& Recordset::currentRow() {
    if (m_current < 0 || m_current >= int(m_rows.size()))
        throw RuntimeError(
            err::NoCurrentRecord,
            QStringLiteral("No current record in the rows from '%1'").arg(m_owner->dataSource()));
    return m_rows[std::size_t(m_current)];
}

// Checking the current row first makes a missing row the reported error even for a wrong name;
// names match regardless of case, and of two equal names the first wins.
Field Recordset::Fields(const QString& name) {
    currentRow();
    int column = 0;
    while (column < m_columns.size() && m_columns.at(column).compare(name, Qt::CaseInsensitive) != 0)
        ++column;
    if (column == m_columns.size())
        throw RuntimeError(err::ItemNotFound,
                           QStringLiteral("Field '%1' is not among the fields (%2) read from '%3'")
                               .arg(name, m_columns.join(QStringLiteral(", ")), m_owner->dataSource()));
    return Field(*this, column);
}

// With columns a and b and only b assigned, the SQL is UPDATE "t" SET "b" = ? WHERE rowid =
// (SELECT rowid FROM "t" WHERE "a" IS ? AND "b" IS ? LIMIT 1), bound to the new b, then the
// original a and b.
void Recordset::Update() {
    Row& row = currentRow();
    QStringList assignments;
    QStringList conditions;
    std::vector<Stored> newValues;
    for (std::size_t column = 0; column < row.values.size(); ++column) {
        // IS rather than = lets a NULL that was read match NULL in the file.
        conditions << quoted(m_columns.at(int(column))) + QStringLiteral(" IS ?");
        if (row.assigned[column]) {
            assignments << quoted(m_columns.at(int(column))) + QStringLiteral(" = ?");
            newValues.push_back(Stored::from(row.values[column]));
        }
    }
    // With nothing assigned there is nothing to write, and the row in the file is not checked.
    if (assignments.isEmpty())
        return;
    // readRows sets m_table only when every column comes from the same table.
    if (m_table.isEmpty())
        throw RuntimeError(
            err::DatabaseWrite,
            QStringLiteral("Cannot write to '%1': the record source's rows do not come from one table")
                .arg(m_owner->dataSource()));

    // One statement, so the engine writes it whole or not at all. Identical rows cannot be told
    // apart; of those, the first the engine finds is written.
    const QString table = quoted(m_table);
    const QString sql =
        QStringLiteral("UPDATE %1 SET %2 WHERE rowid = (SELECT rowid FROM %1 WHERE %3 LIMIT 1)")
            .arg(table, assignments.join(QStringLiteral(", ")), conditions.join(QStringLiteral(" AND ")));
    Statement update(m_owner->m_db, sql);
    if (!update.prepared())
        m_owner->fail(err::DatabaseWrite, QStringLiteral("Cannot write to '%1'").arg(m_owner->dataSource()));
    // Parameters count from 1: the new values first, in the order of the assignments, then every
    // original value, in the order of the conditions.
    int index = 1;
    for (const Stored& value : newValues)
        value.bind(update.get(), index++);
    for (const Stored& value : row.original)
        value.bind(update.get(), index++);
    if (update.step() != SQLITE_DONE)
        m_owner->fail(err::DatabaseWrite, QStringLiteral("Cannot write to '%1'").arg(m_owner->dataSource()));
    // No change means no row in the file still holds what was read; the subselect limits the
    // change to one row at most.
    if (sqlite3_changes(m_owner->m_db) != 1)
        throw RuntimeError(err::WriteConflict,
                           QStringLiteral("Write conflict: the row was changed or removed in '%1' since it "
                                          "was read; nothing was written")
                               .arg(m_owner->dataSource()));

    // Only after a confirmed write do the written values become the originals, so a later Update
    // finds the row by what the file now holds. Values are then read back as the file would give
    // them: an assigned date, stored as ISO text, returns as a date in a date column but as text
    // in any other.
    for (std::size_t column = 0; column < row.values.size(); ++column) {
        if (row.assigned[column])
            row.original[column] = Stored::from(row.values[column]);
        row.values[column] = row.original[column].toVariant(m_dateColumns[column]);
        row.assigned[column] = false;
    }
}

// The recordset names the data source in its errors through this owner pointer.
Adodc::Adodc(QObject* parent) : QObject(parent) {
    m_recordset.m_owner = this;
}

Adodc::~Adodc() {
    close();
}

// Rows go first, then the connection; m_db is null afterwards, so a second call does nothing more.
void Adodc::close() {
    m_recordset.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// Always throws, adding the connection's latest SQLite message, so it has to run before close
// releases the handle.
void Adodc::fail(int number, const QString& what) const {
    throw RuntimeError(number, what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
}

// Only one leading space is dropped: " x.db" opens x.db, while "  x.db" keeps a space.
void Adodc::Refresh() {
    close();
    m_dataSource = m_connectionString.dataSource;
    if (m_dataSource.startsWith(QLatin1Char(' ')))
        m_dataSource.remove(0, 1);
    open();
    readRows();
}

// Without SQLITE_OPEN_CREATE the engine never makes a new file; the check here gives a missing
// file its own message.
void Adodc::open() {
    if (m_dataSource.isEmpty())
        throw RuntimeError(
            err::DatabaseOpen,
            QStringLiteral("Cannot open a database: the connection string names no data source"));
    if (!QFileInfo(m_dataSource).isFile())
        throw RuntimeError(
            err::DatabaseOpen,
            QStringLiteral("Cannot open the database '%1': the file does not exist").arg(m_dataSource));

    // The engine reads a name beginning with "file:" as a URI; a path of our own must stay a path.
    QString path = m_dataSource;
    // So file:cams.db opens as ./file:cams.db, the same file taken as a plain path.
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        path.prepend(QStringLiteral("./"));
    // SQLITE_OPEN_NOMUTEX turns off the connection's own locking, so it must never be used from
    // two threads at once.
    const int opened = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite may hand back a handle even when opening fails; its message is read before close
    // releases it.
    if (opened != SQLITE_OK) {
        const QString cause = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(opened));
        close();
        throw RuntimeError(err::DatabaseOpen,
                           QStringLiteral("Cannot open the database '%1': %2").arg(m_dataSource, cause));
    }
    // A locked file makes statements wait up to BusyTimeoutMs before failing as busy.
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    // Failures then report extended codes; SQLITE_OK, SQLITE_ROW and SQLITE_DONE have no extended
    // forms, so the comparisons with them still hold.
    sqlite3_extended_result_codes(m_db, 1);

    // Reading the schema tells a database from any other file, and waits out another's lock.
    if (sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString cause = QString::fromUtf8(sqlite3_errmsg(m_db));
        close();
        throw RuntimeError(err::DatabaseOpen,
                           QStringLiteral("Cannot open the database '%1': %2").arg(m_dataSource, cause));
    }
}

// A source that fails to prepare adds no rows, and a failure partway through stepping clears the
// rows read so far, so the Recordset never keeps a partial result.
void Adodc::readRows() {
    const QString cannotRun = QStringLiteral("Cannot run \"%1\" on '%2'").arg(m_recordSource, m_dataSource);
    Statement query(m_db, m_recordSource);
    if (!query.prepared())
        fail(err::DatabaseQuery, cannotRun);
    sqlite3_stmt* stmt = query.get();
    const int columns = sqlite3_column_count(stmt);
    QString table;
    // A statement with no columns, such as an UPDATE, is never taken as one table, so its rows can
    // never be written.
    bool oneTable = columns > 0;
    for (int column = 0; column < columns; ++column) {
        // An expression has no origin column; its result name or alias stands in.
        const char* origin = sqlite3_column_origin_name(stmt, column);
        const char* from = sqlite3_column_table_name(stmt, column);
        m_recordset.m_columns << QString::fromUtf8(origin ? origin : sqlite3_column_name(stmt, column));
        m_recordset.m_dateColumns.push_back(isDateType(sqlite3_column_decltype(stmt, column)));
        const QString fromTable = QString::fromUtf8(from ? from : "");
        // SELECT a, b FROM t gives table t; a join of t and u, or any expression column, clears
        // oneTable, and Update then refuses to write.
        if (fromTable.isEmpty() || (!table.isEmpty() && table != fromTable))
            oneTable = false;
        table = fromTable;
    }
    if (oneTable)
        m_recordset.m_table = table;

    while (query.step() == SQLITE_ROW) {
        Recordset::Row row;
        for (int column = 0; column < columns; ++column) {
            row.original.push_back(Recordset::Stored::read(stmt, column));
            // Every row starts with no column assigned and its values read from the stored form.
            row.values.push_back(
                row.original.back().toVariant(m_recordset.m_dateColumns[std::size_t(column)]));
            row.assigned.push_back(false);
        }
        m_recordset.m_rows.push_back(std::move(row));
    }
    if (query.result() != SQLITE_DONE) {
        m_recordset.clear();
        fail(err::DatabaseQuery, cannotRun);
    }
}

} // namespace platform
