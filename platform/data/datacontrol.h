#pragma once

#include "variant.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

struct sqlite3;

namespace platform {

class Adodc;
class Recordset;

// A connection string as its parts: the provider it names, the database file and whether security
// information persists. Held as parts, a path reaches the database engine exactly as it was given,
// whatever characters it holds.
struct ConnectionString {
    QString provider;
    QString dataSource; // one leading blank is not part of the path
    bool persistSecurityInfo = false;
};

// One field of the current row, found by name: its value can be read, and assigned for Update.
class Field {
public:
    Variant Value() const;
    // Changes the current row in memory only; Update writes it.
    Field& operator=(const Variant& value);

private:
    friend class Recordset;
    Field(Recordset& recordset, int column) : m_recordset(recordset), m_column(column) {}
    Recordset& m_recordset;
    int m_column;
};

// The rows of a data control's last Refresh, with one current row.
class Recordset {
public:
    Recordset();
    ~Recordset();
    Q_DISABLE_COPY_MOVE(Recordset)

    // Makes the first row current; a run-time error when there are no rows.
    void MoveFirst();
    // A field of the current row; run-time errors when no row is current or no column has the name.
    Field Fields(const QString& name);
    // Writes the fields assigned since the row was read, with one statement, at once. Optimistic: the
    // row is found by the values it had when it was read; when it no longer has them (changed or
    // removed by another connection) nothing is written and a write-conflict error is raised.
    void Update();

private:
    friend class Adodc;
    friend class Field;
    struct Stored;
    struct Row;

    void clear();
    Row& currentRow();

    Adodc* m_owner = nullptr;
    QString m_table;
    QStringList m_columns;
    std::vector<bool> m_dateColumns;
    std::vector<Row> m_rows;
    int m_current = -1;
};

// The data control: a connection to the database file that its connection string names, and the
// rows of its record source. The connection stays open until the next Refresh or the control's end;
// no statement is left open between calls, so no lock is held while the program waits.
class Adodc : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Adodc)
public:
    explicit Adodc(QObject* parent = nullptr);
    ~Adodc() override;

    const platform::ConnectionString& ConnectionString() const { return m_connectionString; }
    void setConnectionString(const platform::ConnectionString& connectionString) {
        m_connectionString = connectionString;
    }
    void setRecordSource(const QString& sql) { m_recordSource = sql; }

    // Opens the data source of the connection string (the file must exist and be a database) and
    // runs the record source as SQL text, replacing the earlier connection and rows.
    void Refresh();
    platform::Recordset& Recordset() { return m_recordset; }

    // The file of the last Refresh, as it was handed to the database engine.
    const QString& dataSource() const { return m_dataSource; }

private:
    friend class platform::Recordset;
    void close();
    void open();
    void readRows();
    [[noreturn]] void fail(int number, const QString& what) const;

    platform::ConnectionString m_connectionString;
    QString m_recordSource;
    QString m_dataSource;
    sqlite3* m_db = nullptr;
    platform::Recordset m_recordset;
};

} // namespace platform
