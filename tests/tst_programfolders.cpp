// Where the program keeps its files: a portable program folder, or an installed program with each
// user's files in the user's own folders, the user's saved date never overwritten.
#include "databasefile.h"

#include "platform/error/runtimeerror.h"
#include "platform/system/programfolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using platform::ProgramFolders;

namespace {

// Makes the parent folders first so a file can go anywhere under the test folder; a failed open
// records the failure and returns from this helper only.
void makeFile(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing or unopenable file reads as empty, so a comparison with expected bytes fails rather
// than stopping the test.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestProgramFolders : public QObject {
    Q_OBJECT
private slots:
    void init();
    void decidedFromTheExecutablesFolder_data();
    void decidedFromTheExecutablesFolder();
    void firstStartCopiesTheInitialDatabase();
    void savedDateIsNeverOverwritten();
    void portableFolderIsLeftAsItIs();
    void dataFolderThatCannotBeMadeIsReported();
    void missingProgramFilesAreNamed_data();
    void missingProgramFilesAreNamed();

private:
    // Paths are given in native separators, the form in which the ProgramFolders members are
    // compared.
    QString path(const QString& name) const { return QDir::toNativeSeparators(m_dir->filePath(name)); }
    // An installed layout: the program's own files in share, the user's data, captures and
    // settings in separate folders under home, and the initial database in share; the last two
    // members are left default.
    ProgramFolders installed() const {
        return {path("share"),
                path("home/data"),
                path("home/cache"),
                path("home/config"),
                path("share/Database.mdb"),
                {},
                {}};
    }

    // Held by pointer so init can replace it, deleting the previous folder, before every test
    // function and data row.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Each test starts with a share folder holding both program files. The database there holds
// "initial", so a copy can be told apart from the user's own file.
void TestProgramFolders::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    makeFile(path("share/working.jpg"));
    makeFile(path("share/Database.mdb"), "initial");
}

// Only a folder holding both working.jpg and Database.mdb, and writable by the user, counts as
// portable; lacking either file gives an installed layout.
void TestProgramFolders::decidedFromTheExecutablesFolder_data() {
    QTest::addColumn<QStringList>("executableFiles");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("expected"); // "portable", "installed", or "read-only folder"
    QTest::newRow("program folder") << QStringList{"working.jpg", "Database.mdb"} << false << "portable";
    QTest::newRow("installed bin/") << QStringList{} << false << "installed";
    QTest::newRow("no Database.mdb") << QStringList{"working.jpg"} << false << "installed";
    QTest::newRow("no working.jpg") << QStringList{"Database.mdb"} << false << "installed";
    QTest::newRow("program folder the user cannot write")
        << QStringList{"working.jpg", "Database.mdb"} << true << "read-only folder";
}

void TestProgramFolders::decidedFromTheExecutablesFolder() {
    QFETCH(QStringList, executableFiles);
    QFETCH(bool, readOnly);
    QFETCH(QString, expected);
    // The folder name has a non-ASCII letter, a space, a semicolon and an apostrophe, and it must
    // come back unchanged in the compared paths.
    const QString executable = path(QStringLiteral("Zoë; a'b/bin"));
    QVERIFY(QDir().mkpath(executable));
    for (const QString& name : executableFiles)
        makeFile(QDir(executable).filePath(name));
    // locked lives until the function returns; a null result means the folder could not be made
    // read-only, and the row is skipped.
    std::unique_ptr<DatabaseFault> locked;
    if (readOnly && !(locked = DatabaseFault::readOnly(executable)))
        QSKIP("this file system cannot make a folder read-only for this user");

    // The user's four folders are passed even though a portable result ignores them.
    const ProgramFolders folders = platform::decideProgramFolders(
        executable, path("share"), path("home/data"), path("home/cache"), path("home/config"));
    QCOMPARE(folders.portable(), expected == QLatin1String("portable"));
    // A portable program keeps everything, pictures, data, captures and settings, in its own
    // folder.
    if (expected == QLatin1String("portable")) {
        QCOMPARE(folders.pictures, executable);
        QCOMPARE(folders.data, executable);
        QCOMPARE(folders.captures, executable);
        QCOMPARE(folders.settings, executable);
        return;
    }
    // A read-only program folder still supplies the pictures and the initial database, while the
    // user's files go to the home folders as in an installation.
    const QString own = expected == QLatin1String("installed") ? path("share") : executable;
    QCOMPARE(folders.pictures, own);
    QCOMPARE(folders.data, path("home/data"));
    QCOMPARE(folders.captures, path("home/cache"));
    QCOMPARE(folders.settings, path("home/config"));
    QCOMPARE(folders.initialDatabase, QDir::toNativeSeparators(own + QStringLiteral("/Database.mdb")));
}

// Preparing an installed layout copies the initial database into the data folder and makes the
// capture folder.
void TestProgramFolders::firstStartCopiesTheInitialDatabase() {
    ProgramFolders folders = installed();
    platform::prepareUserFolders(folders);
    QVERIFY(folders.dataProblem.isEmpty());
    QCOMPARE(contents(path("home/data/Database.mdb")), QByteArray("initial"));
    QVERIFY(QFileInfo(path("home/cache")).isDir());
    // Hidden files are listed too, so no lock or temporary file may be left beside the copy.
    QCOMPARE(QDir(path("home/data")).entryList(QDir::Files | QDir::Hidden), QStringList{"Database.mdb"});
}

// An existing database in the data folder is kept as it is, and the one in share is not touched
// either.
void TestProgramFolders::savedDateIsNeverOverwritten() {
    makeFile(path("home/data/Database.mdb"), "the user's date");
    ProgramFolders folders = installed();
    platform::prepareUserFolders(folders);
    QCOMPARE(contents(path("home/data/Database.mdb")), QByteArray("the user's date"));
    QCOMPARE(contents(path("share/Database.mdb")), QByteArray("initial"));
}

// For a portable layout nothing is made, not even the folder itself.
void TestProgramFolders::portableFolderIsLeftAsItIs() {
    ProgramFolders folders = ProgramFolders::portableIn(path("portable"));
    platform::prepareUserFolders(folders);
    QVERIFY(!QFileInfo::exists(path("portable")));
}

// A file named like the data folder blocks making the folder. data then points at share and
// dataProblem names the path, while neither file is changed.
void TestProgramFolders::dataFolderThatCannotBeMadeIsReported() {
    // The program goes on with the installed date, read only, and says why.
    makeFile(path("home/data"), "a file where the folder should be");
    ProgramFolders folders = installed();
    platform::prepareUserFolders(folders);
    QCOMPARE(folders.data, path("share"));
    QCOMPARE(folders.dataProblem, QStringLiteral("the folder %1 cannot be made").arg(path("home/data")));
    QCOMPARE(contents(path("home/data")), QByteArray("a file where the folder should be"));
    QCOMPARE(contents(path("share/Database.mdb")), QByteArray("initial"));

    // Where the date can be kept, nothing is said.
    QFile::remove(path("home/data"));
    folders = installed();
    platform::prepareUserFolders(folders);
    QCOMPARE(folders.data, path("home/data"));
    QVERIFY(folders.dataProblem.isEmpty());
}

// A partial program folder is reported by its own folder only when share is incomplete too. With a
// complete share, the last row settles on the installation and reports nothing.
void TestProgramFolders::missingProgramFilesAreNamed_data() {
    QTest::addColumn<QStringList>("executableFiles");
    QTest::addColumn<QStringList>("installedFiles");
    QTest::addColumn<QString>("message"); // <bin> and <share> stand for the two folders
    QTest::newRow("a program folder without working.jpg")
        << QStringList{"Database.mdb"} << QStringList()
        << "The program's working.jpg is missing from its folder <bin>. Copy it back from the program's "
           "archive, or install the program again.";
    QTest::newRow("a program folder without Database.mdb")
        << QStringList{"working.jpg"} << QStringList{"working.jpg"}
        << "The program's Database.mdb is missing from its folder <bin>. Copy it back from the program's "
           "archive, or install the program again.";
    // With no program file beside the executable, both folders are named; when both files are
    // missing, they are joined with "and".
    QTest::newRow("an installation without its files")
        << QStringList() << QStringList{"Database.mdb"}
        << "The program's working.jpg is missing: looked for beside the program in <bin> and in <share>. "
           "Install the program again.";
    QTest::newRow("nothing anywhere")
        << QStringList() << QStringList()
        << "The program's working.jpg and Database.mdb are missing: looked for beside the program in <bin> "
           "and in <share>. Install the program again.";
    QTest::newRow("a program folder without working.jpg, and a whole installation")
        << QStringList{"Database.mdb"} << QStringList{"working.jpg", "Database.mdb"} << QString();
}

void TestProgramFolders::missingProgramFilesAreNamed() {
    QFETCH(QStringList, executableFiles);
    QFETCH(QStringList, installedFiles);
    QFETCH(QString, message);
    // init put both files in share; the files not listed for the row are removed below.
    const QString bin = path(QStringLiteral("bin")), share = path(QStringLiteral("share"));
    QVERIFY(QDir().mkpath(bin));
    for (const QString& name : executableFiles)
        makeFile(QDir(bin).filePath(name));
    for (const QString& name : {QStringLiteral("working.jpg"), QStringLiteral("Database.mdb")})
        if (!installedFiles.contains(name))
            QVERIFY(QFile::remove(QDir(share).filePath(name)));

    ProgramFolders folders = platform::decideProgramFolders(bin, share, path("home/data"), path("home/cache"),
                                                            path("home/config"));
    // The placeholders become the real paths before comparing.
    message.replace(QStringLiteral("<bin>"), bin).replace(QStringLiteral("<share>"), share);
    QCOMPARE(folders.missingFiles, message);
    // With missing files, prepareUserFolders throws a RuntimeError carrying the same text and
    // FileNotFound; without them it must return, and the check after it fails if a message was
    // expected.
    try {
        platform::prepareUserFolders(folders);
        QVERIFY2(message.isEmpty(), "no error");
    } catch (const platform::RuntimeError& error) {
        QCOMPARE(error.text(), message);
        QCOMPARE(error.number(), platform::err::FileNotFound);
    }
    // Nothing of the user's is made for a program that cannot run.
    QCOMPARE(QFileInfo::exists(path("home/data")), message.isEmpty());
}

// Makes a core application without a GUI before the tests run.
QTEST_GUILESS_MAIN(TestProgramFolders)

#include "tst_programfolders.moc"
