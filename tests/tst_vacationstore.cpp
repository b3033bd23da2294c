// The vacation date store on database files of the test's own: the connection string, which row is
// read and written, the failures of a missing or broken store, and optimistic writes.
#include "platform/data/datacontrol.h"
#include "platform/error/runtimeerror.h"
#include "vacation/vacationstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace platform;

namespace {

// Deleter that lets a Db close its connection when it leaves scope, so each helper's connection
// ends with its block; sqlite3_close on a null handle does nothing.
struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

// The path goes to sqlite3_open as UTF-8, the encoding it expects, so folder names beyond ASCII
// reach the same file the store opens; a missing file is created, which is how the tests build
// their databases.
Db openDb(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    return Db(db);
}

// Runs every semicolon-separated statement in sql in turn; on the first error it frees SQLite's
// message and fails the running test with that text.
void exec(sqlite3* db, const QString& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message);
        sqlite3_free(message);
        QFAIL(qPrintable(text));
    }
}

// Every row as "ID|Date|Note", in rowid order.
QStringList rows(const QString& path) {
    QStringList result;
    // Opens its own connection, so it sees what is committed in the file, not what a store's
    // recordset holds.
    Db db = openDb(path);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT * FROM VacationDate ORDER BY rowid", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList values;
        for (int column = 0; column < sqlite3_column_count(stmt); ++column)
            values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
        result << values.join(QLatin1Char('|'));
    }
    sqlite3_finalize(stmt);
    return result;
}

// Shared schema; a DATETIME column keeps a text date as text and a numeric literal as a number,
// which lets the tests store ISO text, day counts and NULL as written.
const char* const kTable = "CREATE TABLE VacationDate (ID INTEGER PRIMARY KEY, Date DATETIME, Note TEXT);";

} // namespace

// Each test function, and each data row, gets a fresh temporary folder from init, which cleanup
// deletes along with its files, so no database carries over.
class TestVacationStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void connectionString();
    void anyFolderName_data();
    void anyFolderName();
    void rootFolderKeepsTheDoubledSeparator();
    void readsTheStoredDate_data();
    void readsTheStoredDate();
    void firstVisibleRowIsReadAndWrittenOthersUntouched();
    void failures_data();
    void failures();
    void saveWritesIsoText();
    void updateRefusesARowChangedSinceRead_data();
    void updateRefusesARowChangedSinceRead();
    void writeWhileAnotherHoldsTheLock_data();
    void writeWhileAnotherHoldsTheLock();

private:
    // The file name the store is expected to look for inside the program folder it is given.
    QString databasePath() const { return m_dir->filePath(QStringLiteral("Database.mdb")); }
    void makeDatabase(const QString& sql);

    // Held by pointer so that init and cleanup can make and drop a new folder for every test.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestVacationStore::init() {
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestVacationStore::cleanup() {
    m_dir.reset();
}

void TestVacationStore::makeDatabase(const QString& sql) {
    Db db = openDb(databasePath());
    exec(db.get(), sql);
}

void TestVacationStore::connectionString() {
    const ConnectionString parts = vacation::vacationConnectionString(QStringLiteral("/apps/cams"));
    QCOMPARE(parts.provider, QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    // The data source keeps a leading space and joins folder and file name with one "/".
    QCOMPARE(parts.dataSource, QStringLiteral(" /apps/cams/Database.mdb"));
    QCOMPARE(parts.persistSecurityInfo, false);
}

// Folder names holding characters that could be misread in a connection string or as a URI.
void TestVacationStore::anyFolderName_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("semicolon and equals sign") << "Q;Z=1";
    QTest::newRow("apostrophe") << "a'b";
    QTest::newRow("quotation mark") << "a\"b";
    QTest::newRow("blank") << "a b";
    QTest::newRow("letters beyond ASCII") << "Zoë Ñandú";
    QTest::newRow("a name that reads as a URI") << "file:cams";
}

void TestVacationStore::anyFolderName() {
    QFETCH(QString, folder);
    // Made inside the temporary folder, so the last check can see that nothing else appeared
    // beside it.
    QVERIFY(QDir(m_dir->path()).mkdir(folder));
    const QString programFolder = m_dir->filePath(folder);
    {
        Db db = openDb(programFolder + QStringLiteral("/Database.mdb"));
        exec(db.get(),
             QString::fromLatin1(kTable) + "INSERT INTO VacationDate VALUES (1, '2027-08-12', NULL);");
    }
    Adodc adoDate;
    adoDate.setRecordSource(vacation::vacationRecordSource());
    QCOMPARE(vacation::LoadVacationDate(adoDate, programFolder), toDateValue(QDate(2027, 8, 12)));
    // The path the control reports has no leading space, unlike the connection string's data
    // source.
    QCOMPARE(adoDate.dataSource(), programFolder + QStringLiteral("/Database.mdb"));
    vacation::SaveVacationDate(adoDate, toDateValue(QDate(2027, 1, 15)));
    QCOMPARE(vacation::LoadVacationDate(adoDate, programFolder), toDateValue(QDate(2027, 1, 15)));
    // Only the folder itself may be left in the parent: opening must not create a second file from
    // a misread path.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{folder});
}

void TestVacationStore::rootFolderKeepsTheDoubledSeparator() {
    makeDatabase(QString::fromLatin1(kTable) +
                 "INSERT INTO VacationDate VALUES (1, '2027-08-12 00:00:00', NULL);");
    // A root folder is reported with its separator; the store appends another and leaves it.
    const QString root = m_dir->path() + QLatin1Char('/');
    // A root folder already ends in "/", so "/Database.mdb" is appended after it, giving "//"; the
    // file system reads this as one separator, so Load still finds the file.
    QCOMPARE(vacation::vacationConnectionString(root).dataSource,
             QLatin1Char(' ') + root + QStringLiteral("/Database.mdb"));
    Adodc adoDate;
    adoDate.setRecordSource(vacation::vacationRecordSource());
    QCOMPARE(vacation::LoadVacationDate(adoDate, root), toDateValue(QDate(2027, 8, 12)));
    QCOMPARE(adoDate.dataSource(), m_dir->path() + QStringLiteral("//Database.mdb"));
}

// stored is put into the INSERT verbatim, quotes and all; dates come back as day counts from 30
// December 1899, so 46380.75 is day 46380 at 18:00.
void TestVacationStore::readsTheStoredDate_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("date");
    QTest::newRow("ISO date") << "'2026-12-24'" << toDateValue(QDate(2026, 12, 24));
    QTest::newRow("ISO date with time of day")
        << "'2026-12-24 18:30:00'" << toDateValue(QDate(2026, 12, 24), QTime(18, 30));
    QTest::newRow("number of days") << "46380.75" << 46380.75;
    QTest::newRow("whole number") << "46380" << 46380.0;
    // 29 December 1899 is day -1, and its 6 hours (0.25) go the same way as the day: -1.25, not
    // -0.75.
    QTest::newRow("before 30 December 1899") << "'1899-12-29 06:00:00'" << -1.25;
}

void TestVacationStore::readsTheStoredDate() {
    QFETCH(QString, stored);
    QFETCH(double, date);
    makeDatabase(QString::fromLatin1(kTable) +
                 QStringLiteral("INSERT INTO VacationDate VALUES (1, %1, NULL);").arg(stored));
    Adodc adoDate;
    adoDate.setRecordSource(vacation::vacationRecordSource());
    QCOMPARE(vacation::LoadVacationDate(adoDate, m_dir->path()), date);
}

// Rows with an ID of 0 or below are passed over; the first row in rowid order with a positive ID
// is the one read and written.
void TestVacationStore::firstVisibleRowIsReadAndWrittenOthersUntouched() {
    makeDatabase(QString::fromLatin1(kTable) +
                 "INSERT INTO VacationDate VALUES (-2, '2020-01-01 00:00:00', 'hidden');"
                 "INSERT INTO VacationDate VALUES (0, '2021-01-01 00:00:00', 'hidden');"
                 "INSERT INTO VacationDate VALUES (3, '2027-08-12 00:00:00', 'first');"
                 "INSERT INTO VacationDate VALUES (7, '2028-02-29 00:00:00', 'second');");
    Adodc mainControl;
    mainControl.setRecordSource(vacation::vacationRecordSource());
    QCOMPARE(vacation::LoadVacationDate(mainControl, m_dir->path()), toDateValue(QDate(2027, 8, 12)));

    // A second control opened on its own, as a dialog would; its Save must change only row 3's
    // Date and leave the other rows and every Note as they were.
    Adodc dialogControl;
    dialogControl.setRecordSource(vacation::vacationRecordSource());
    vacation::OpenVacationStore(dialogControl, m_dir->path());
    vacation::SaveVacationDate(dialogControl, toDateValue(QDate(2027, 1, 15)));
    QCOMPARE(rows(databasePath()),
             QStringList({"-2|2020-01-01 00:00:00|hidden", "0|2021-01-01 00:00:00|hidden",
                          "3|2027-01-15 00:00:00|first", "7|2028-02-29 00:00:00|second"}));
    // The first control loads afresh and sees the dialog's write rather than its earlier value.
    QCOMPARE(vacation::LoadVacationDate(mainControl, m_dir->path()), toDateValue(QDate(2027, 1, 15)));
}

// Each row gives a setup (empty: no file; "garbage" and "lock": built in failures; otherwise SQL
// to run), the error number expected, and a text the message must contain besides the file's path.
void TestVacationStore::failures_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("cause");
    const QString table = QString::fromLatin1(kTable);
    QTest::newRow("missing file") << QString() << int(err::DatabaseOpen) << "does not exist";
    QTest::newRow("not a database") << "garbage" << int(err::DatabaseOpen) << "not a database";
    QTest::newRow("locked by another program") << "lock" << int(err::DatabaseOpen) << "locked";
    QTest::newRow("no table") << "CREATE TABLE Other (ID INTEGER);" << int(err::DatabaseQuery)
                              << "no such table";
    QTest::newRow("no field Date") << "CREATE TABLE VacationDate (ID INTEGER, Day DATETIME);"
                                      "INSERT INTO VacationDate VALUES (1, '2027-08-12');"
                                   << int(err::ItemNotFound) << "'Date'";
    // No row has a positive ID, so there is no current record even though the table has rows.
    QTest::newRow("only rows with ID <= 0")
        << table + "INSERT INTO VacationDate VALUES (0, '2027-08-12', NULL);"
                   "INSERT INTO VacationDate VALUES (-1, '2027-08-12', NULL);"
        << int(err::NoCurrentRecord) << "no rows";
    QTest::newRow("Null date") << table + "INSERT INTO VacationDate VALUES (1, NULL, NULL);"
                               << int(err::InvalidUseOfNull) << "Null";
    QTest::newRow("text that is no date")
        << table + "INSERT INTO VacationDate VALUES (1, 'next summer', NULL);" << int(err::TypeMismatch)
        << "\"next summer\"";
    QTest::newRow("date before 1601") << table + "INSERT INTO VacationDate VALUES (1, '1500-06-01', NULL);"
                                      << int(err::TypeMismatch) << "1500-06-01";
}

void TestVacationStore::failures() {
    QFETCH(QString, setup);
    QFETCH(int, number);
    QFETCH(QString, cause);
    // Declared outside the branches, so the exclusive lock taken under "lock" holds through the
    // Load below.
    Db holder;
    if (setup == QLatin1String("garbage")) {
        QFile file(databasePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Bytes that do not begin with an SQLite header, so the file exists but cannot be opened
        // as a database.
        file.write(QByteArray(600, 'x'));
    } else if (setup == QLatin1String("lock")) {
        makeDatabase(QString::fromLatin1(kTable) +
                     "INSERT INTO VacationDate VALUES (1, '2027-08-12', NULL);");
        holder = openDb(databasePath());
        // An exclusive transaction keeps other connections from reading as well as writing, so the
        // store's open reports the file as locked.
        exec(holder.get(), QStringLiteral("BEGIN EXCLUSIVE"));
    } else if (!setup.isEmpty()) {
        makeDatabase(setup);
    }
    Adodc adoDate;
    adoDate.setRecordSource(vacation::vacationRecordSource());
    try {
        vacation::LoadVacationDate(adoDate, m_dir->path());
        QFAIL("the store was read");
    } catch (const RuntimeError& error) {
        QCOMPARE(error.number(), number);
        QVERIFY2(error.text().contains(databasePath()), qPrintable(error.text()));
        QVERIFY2(error.text().contains(cause), qPrintable(error.text()));
    }
    // Loading must not create the missing file, as a plain sqlite3_open would.
    if (setup.isEmpty())
        QVERIFY2(!QFile::exists(databasePath()), "opening created the missing file");
}

void TestVacationStore::saveWritesIsoText() {
    // The Date starts as a number, and the Note must survive each Save.
    makeDatabase(QString::fromLatin1(kTable) + "INSERT INTO VacationDate VALUES (1, 46000, 'kept');");
    Adodc adoDate;
    adoDate.setRecordSource(vacation::vacationRecordSource());
    vacation::OpenVacationStore(adoDate, m_dir->path());
    vacation::SaveVacationDate(adoDate, toDateValue(QDate(2027, 1, 15), QTime(8, 45, 30)));
    QCOMPARE(rows(databasePath()), QStringList({"1|2027-01-15 08:45:30|kept"}));
    // A date before 1899 is written as ISO text as well, not as a negative day count.
    vacation::SaveVacationDate(adoDate, toDateValue(QDate(1890, 2, 28)));
    QCOMPARE(rows(databasePath()), QStringList({"1|1890-02-28 00:00:00|kept"}));
    // The journal file is gone after each Save, so the write was committed and finished.
    QVERIFY(!QFile::exists(databasePath() + QStringLiteral("-journal")));
}

// Changes made by another connection between the read and the update; after is the table as that
// other write left it.
void TestVacationStore::updateRefusesARowChangedSinceRead_data() {
    QTest::addColumn<QString>("otherWrite");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("changed") << "UPDATE VacationDate SET Date = '2030-05-05 00:00:00'"
                             << QStringList({"1|2030-05-05 00:00:00|"});
    QTest::newRow("other field changed")
        << "UPDATE VacationDate SET Note = 'other'" << QStringList({"1|2027-08-12 00:00:00|other"});
    QTest::newRow("removed") << "DELETE FROM VacationDate" << QStringList();
}

void TestVacationStore::updateRefusesARowChangedSinceRead() {
    QFETCH(QString, otherWrite);
    QFETCH(QStringList, after);
    makeDatabase(QString::fromLatin1(kTable) +
                 "INSERT INTO VacationDate VALUES (1, '2027-08-12 00:00:00', NULL);");
    Adodc adoDate;
    adoDate.setRecordSource(vacation::vacationRecordSource());
    vacation::OpenVacationStore(adoDate, m_dir->path());
    adoDate.Recordset().MoveFirst();
    // The temporary connection is closed at the end of this statement, so the other write is
    // committed before Update.
    exec(openDb(databasePath()).get(), otherWrite);
    // Assigning a field changes only the recordset's copy; Update is what writes it.
    adoDate.Recordset().Fields(QStringLiteral("Date")) = Variant::fromDate(toDateValue(QDate(2027, 1, 15)));
    try {
        adoDate.Recordset().Update();
        QFAIL("a row changed since it was read was overwritten");
    } catch (const RuntimeError& error) {
        // Even a change to Note alone counts as a conflict, so the whole row read is compared, not
        // just Date.
        QCOMPARE(error.number(), int(err::WriteConflict));
        QVERIFY(error.text().contains(databasePath()));
    }
    QCOMPARE(rows(databasePath()), after);
}

// The store must wait out a half-second lock and report a three-second one, so its wait lies
// between the two.
void TestVacationStore::writeWhileAnotherHoldsTheLock_data() {
    QTest::addColumn<int>("heldMs"); // how long another program holds the write lock
    QTest::addColumn<bool>("saved");
    QTest::newRow("half a second: waited out") << 500 << true;
    QTest::newRow("three seconds: reported") << 3000 << false;
}

void TestVacationStore::writeWhileAnotherHoldsTheLock() {
    QFETCH(int, heldMs);
    QFETCH(bool, saved);
    makeDatabase(QString::fromLatin1(kTable) +
                 "INSERT INTO VacationDate VALUES (1, '2027-08-12 00:00:00', NULL);");
    Adodc adoDate;
    adoDate.setRecordSource(vacation::vacationRecordSource());
    vacation::OpenVacationStore(adoDate, m_dir->path());
    Db writer = openDb(databasePath());
    // BEGIN IMMEDIATE takes the write lock while still letting others read; the thread commits
    // after heldMs, which releases it.
    exec(writer.get(), QStringLiteral("BEGIN IMMEDIATE"));
    std::thread holder([&writer, heldMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
        sqlite3_exec(writer.get(), "COMMIT", nullptr, nullptr, nullptr);
    });
    QString failure;
    try {
        vacation::SaveVacationDate(adoDate, toDateValue(QDate(2027, 1, 15)));
    } catch (const RuntimeError& error) {
        failure = error.text();
        QCOMPARE(error.number(), int(err::DatabaseWrite));
    }
    // Read before the join: under this lock a reader may still read, so afterTheSave is the table
    // just as the Save left it.
    const QStringList afterTheSave = rows(databasePath());
    holder.join();
    if (saved) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(afterTheSave, QStringList({"1|2027-01-15 00:00:00|"}));
        return;
    }
    QVERIFY2(failure.contains(QStringLiteral("locked")), qPrintable(failure));
    QCOMPARE(afterTheSave, QStringList({"1|2027-08-12 00:00:00|"}));
    // Once the lock is gone, the same Save goes through.
    vacation::SaveVacationDate(adoDate, toDateValue(QDate(2027, 1, 15)));
    // By now the holder has committed, so nothing blocks the repeated Save.
    QCOMPARE(rows(databasePath()), QStringList({"1|2027-01-15 00:00:00|"}));
}

QTEST_GUILESS_MAIN(TestVacationStore)
#include "tst_vacationstore.moc"
