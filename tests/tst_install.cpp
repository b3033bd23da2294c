// The program installed into a prefix that is then made read-only, and run as a user would with
// their own home: the user's files land in the user's folders, and the installed files stay as
// they were. The installed desktop entry and metainfo pass their validators.
#include "databasefile.h"
#include "fakeservices.h"
#include "filebytes.h"

#include "app/frmmain.h"
#include "platform/forms/engine.h"
#include "platform/system/programfolders.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every file under folder with a digest of its bytes.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    // Keys are the paths as the iterator yields them, prefixed by folder, so two snapshots of the
    // same folder compare path by path.
    QMap<QString, QByteArray> files;
    // Hidden and System are included so dotfiles and special files count too; a file that cannot
    // be opened is left out rather than failing the snapshot.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.insert(file.fileName(),
                         QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return files;
}

// Clears every write bit on folder and all it holds, or gives write back to the owner only. For
// example, rwxr-xr-x becomes r-xr-xr-x, and making it writable again turns r-xr-xr-x into
// rwxr-xr-x.
void setWritable(const QString& folder, bool writable) {
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    // The folder itself comes first, and every path is gathered before any permission changes, so
    // the walk never runs over entries being changed.
    QStringList paths{folder};
    while (it.hasNext())
        paths << it.next();
    for (const QString& path : std::as_const(paths)) {
        const QFile::Permissions now = QFile::permissions(path);
        const QFile::Permissions write =
            QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
        // Restoring adds only the owner's write bit, so group and other write bits cleared earlier
        // are not put back.
        QFile::setPermissions(path, writable ? now | QFile::WriteOwner | QFile::WriteUser : now & ~write);
    }
}

// Opens Next Vacation from the main window's menu, picks date and presses Save.
void saveInTheDialog(app::frmMain& form, QDate date) {
    // The dialog is found by searching, not returned, so the menu action must show it as a visible
    // top-level window.
    form.control<QAction>("mnuNextVacation")->trigger();
    QWidget* dialog = nullptr;
    // If several visible windows carry that name, the last one listed is used.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("frmNextVacation") && window->isVisible())
            dialog = window;
    QVERIFY(dialog);
    dialog->findChild<QDateEdit*>(QStringLiteral("DTPicker1"))->setDate(date);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdSave")), Qt::LeftButton);
}

} // namespace

// QTest runs these slots in declared order, and the later ones rely on it: the help test expects
// no home yet, and the last test compares against the snapshot taken at install.
class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void installsTheGnuLayout();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void installedProgramKeepsEachUsersFilesInTheirFolders();
    void dataFolderThatCannotBeMadeShowsTheInstalledDate();
    void windowClassIsTheDesktopEntrys();
    void desktopFilesPassTheirValidators_data();
    void desktopFilesPassTheirValidators();
    void installedFilesAreUnchanged();

private:
    // installed({}) is the prefix root itself, the folder handed to cmake as the install prefix.
    QString installed(const QString& name) const { return m_dir.filePath(QStringLiteral("prefix/") + name); }
    // Nothing here creates the home folder; whatever appears under it was made by the program or
    // by a test.
    QString home(const QString& name) const { return m_dir.filePath(QStringLiteral("home/") + name); }
    QProcessEnvironment userEnvironment() const;

    // Holds the prefix and the fake home; it can only remove the prefix once cleanupTestCase has
    // made it writable again.
    QTemporaryDir m_dir;
    // Digests taken right after install, before any test runs the program.
    QMap<QString, QByteArray> m_installedFiles;
};

void TestInstall::initTestCase() {
    QVERIFY(m_dir.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    // The cmake binary and the build folder come from the environment, so the test runs against
    // whatever build set those variables.
    install.start(qEnvironmentVariable("QUENDRAL_CMAKE"),
                  {"--install", qEnvironmentVariable("QUENDRAL_BUILD_DIR"), "--prefix", installed({})});
    QVERIFY(install.waitForFinished(120000));
    // Output was merged, so a failed install shows cmake's whole log as the failure message.
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    // The prefix is read-only from here on, so any write the program tries under it fails instead
    // of passing unnoticed.
    setWritable(installed({}), false);
    m_installedFiles = snapshot(installed({}));
    // An empty snapshot would make installedFilesAreUnchanged pass trivially.
    QVERIFY(!m_installedFiles.isEmpty());
}

void TestInstall::cleanupTestCase() {
    // Without write bits the temporary folder's removal could not delete the tree.
    setWritable(installed({}), true);
}

QProcessEnvironment TestInstall::userEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME and the three XDG folders all point into the temporary home, so the user's files land
    // there and the real user's files are never touched.
    environment.insert(QStringLiteral("HOME"), home({}));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home(QStringLiteral("config")));
    return environment;
}

void TestInstall::installsTheGnuLayout() {
    QVERIFY(QFileInfo(installed("bin/quendral-zedi")).isExecutable());
    for (const char* name :
         {"share/quendral-zedi/working.jpg", "share/quendral-zedi/Database.mdb",
          "share/applications/org.quendral.zedi.desktop", "share/metainfo/org.quendral.zedi.metainfo.xml",
          "share/man/man1/quendral-zedi.1.gz", "share/doc/quendral-zedi/changelog.gz",
          "share/doc/quendral-zedi/copyright", "share/icons/hicolor/scalable/apps/quendral-zedi.svg"})
        QVERIFY2(QFileInfo(installed(QString::fromLatin1(name))).isFile(), name);
    // The desktop's menu finds the icon the entry names at every size it draws.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // A missing or unreadable PNG loads as a null image of size 0x0, so the comparison below
        // catches absence as well as a wrong size.
        const QImage icon(
            installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/quendral-zedi.png").arg(size)));
        QCOMPARE(icon.size(), QSize(size, size));
    }
    QCOMPARE(storedVacationDate(installed("share/quendral-zedi/Database.mdb")),
             QStringLiteral("2027-08-12 00:00:00"));
    // Nothing of the build's program folder comes along: no capture file, no folder of the old layout.
    QVERIFY(!QFileInfo::exists(installed("quendral-zedi")));
    // bin must hold exactly the one executable and nothing else.
    QCOMPARE(QDir(installed("bin")).entryList(QDir::Files), QStringList{"quendral-zedi"});
}

void TestInstall::helpAndVersionNeedNoDisplay_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("--help") << "--help"
                            << "Usage: quendral-zedi [Qt options]";
    QTest::newRow("-h") << "-h"
                        << "Usage: quendral-zedi [Qt options]";
    QTest::newRow("--version") << "--version"
                               << "Quendral Zedi 4.0";
    QTest::newRow("-v") << "-v"
                        << "Quendral Zedi 4.0";
}

void TestInstall::helpAndVersionNeedNoDisplay() {
    QFETCH(QString, argument);
    QFETCH(QString, firstLine);
    QProcess program;
    QProcessEnvironment environment = userEnvironment();
    // With no display and no platform chosen, any attempt to open a window would fail, so success
    // shows the answer comes before the GUI starts.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(environment);
    program.start(installed("bin/quendral-zedi"), {argument});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // section keeps only the text before the first newline, so later usage lines may change
    // freely.
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0), firstLine);
    // This holds only because this test runs before any test that starts the program or makes the
    // home folder.
    QVERIFY(!QFileInfo::exists(home({}))); // answered before anything of the user's was touched
}

void TestInstall::installedProgramKeepsEachUsersFilesInTheirFolders() {
    QProcess feed;
    // The feed program is taken from the environment and must print its proxy address as its first
    // line within ten seconds.
    feed.start(qEnvironmentVariable("QUENDRAL_FEED"), {});
    QVERIFY(feed.waitForStarted());
    QVERIFY(feed.waitForReadyRead(10000));
    const QString proxy = QString::fromLatin1(feed.readLine()).trimmed();
    // Requiring the loopback address keeps the program's downloads on this machine.
    QVERIFY2(proxy.startsWith(QLatin1String("http://127.0.0.1:")), qPrintable(proxy));

    QProcess program;
    QProcessEnvironment environment = userEnvironment();
    for (const char* variable : {"http_proxy", "https_proxy", "HTTPS_PROXY"})
        environment.insert(QString::fromLatin1(variable), proxy);
    program.setProcessEnvironment(environment);
    // stderr goes straight to the test log, while stdout stays unread.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(installed("bin/quendral-zedi"), {});
    QVERIFY(program.waitForStarted());
    const auto captures = [this] {
        int found = 0;
        // Each capture counts only if it loads as an image, so a file that is half written or
        // empty does not count yet.
        for (int source = 1; source <= 5; ++source)
            found += !QImage(home(QStringLiteral("cache/quendral-zedi/capture%1.gif").arg(source))).isNull();
        return found;
    };
    // Polls until all five sources have been captured or twenty seconds pass.
    QTRY_COMPARE_WITH_TIMEOUT(captures(), 5, 20000);
    QVERIFY(program.state() == QProcess::Running);
    // terminate asks the program to end, and exit code 0 below shows it shut down in an orderly
    // way rather than failing.
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    feed.terminate();
    QVERIFY(feed.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
    const QString userDatabase = home("data/quendral-zedi/Database.mdb");
    // On its first start the program made the user's database a byte-for-byte copy of the
    // installed one.
    QCOMPARE(fileBytes(userDatabase), fileBytes(installed("share/quendral-zedi/Database.mdb")));

    // The same decision in this process, and the dialog's Save through it: the date lands in the
    // user's database.
    platform::ProgramFolders folders = platform::decideProgramFolders(
        installed("bin"), installed("share/quendral-zedi"), home("data/quendral-zedi"),
        home("cache/quendral-zedi"), home("config/quendral-zedi"));
    // Split folders, not portable ones, are expected because the data folder given is under the
    // user's home.
    QVERIFY(!folders.portable());
    platform::prepareUserFolders(folders);
    FakeServices services;
    // FakeServices stands between the form and the platform, recording message boxes and fatal
    // ends for the checks below.
    app::frmMain form(services.in(folders));
    services.recorder.engine.guard([&form] { form.Show(); });
    QVERIFY(services.recorder.fatalEnds.isEmpty());
    saveInTheDialog(form, QDate(2027, 3, 9));
    // The stored text must hold the chosen day at midnight.
    QCOMPARE(storedVacationDate(userDatabase), QStringLiteral("2027-03-09 00:00:00"));

    // A later start keeps the user's date.
    platform::prepareUserFolders(folders);
    // A second prepare finds the user's copy already there and leaves it alone, so the date saved
    // before survives.
    QCOMPARE(storedVacationDate(userDatabase), QStringLiteral("2027-03-09 00:00:00"));
}

void TestInstall::dataFolderThatCannotBeMadeShowsTheInstalledDate() {
    // A file stands where the user's data folder would go: no rights, even a superuser's, make it.
    QVERIFY(QDir().mkpath(home({})));
    // An empty file named blocked occupies the path, so the quendral-zedi folder under it can
    // never be created, whatever the permissions.
    QFile blocker(home("blocked"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::ProgramFolders folders = platform::decideProgramFolders(
        installed("bin"), installed("share/quendral-zedi"), home("blocked/quendral-zedi"),
        home("cache/quendral-zedi"), home("config/quendral-zedi"));
    platform::prepareUserFolders(folders);
    // When the user folder cannot be made, data falls back to the installed read-only folder,
    // written with native separators.
    QCOMPARE(folders.data, QDir::toNativeSeparators(installed("share/quendral-zedi")));
    QCOMPARE(folders.dataProblem,
             QStringLiteral("the folder %1 cannot be made").arg(home("blocked/quendral-zedi")));

    // The window opens with the installed date, and says once why it cannot be changed.
    FakeServices services;
    app::frmMain form(services.in(folders));
    services.recorder.engine.guard([&form] { form.Show(); });
    QVERIFY(form.isLoaded());
    // VacationDate is a day count from the base day in the code, so it equals the installed
    // database's date counted that way.
    QCOMPARE(form.VacationDate, double(QDate(1899, 12, 30).daysTo(QDate(2027, 8, 12))));
    // Exactly one message at start explains the problem, not one per attempt to read.
    QCOMPARE(services.recorder.boxes.size(), 1);
    QVERIFY2(services.recorder.boxes.first().prompt.startsWith(
                 QStringLiteral("Your vacation date cannot be kept: the folder ")),
             qPrintable(services.recorder.boxes.first().prompt));

    // A Save explains, and the installed store stays as it is.
    const QByteArray before = fileBytes(installed("share/quendral-zedi/Database.mdb"));
    saveInTheDialog(form, QDate(2027, 3, 9));
    // The Save adds a second message rather than writing into the read-only installed store.
    QCOMPARE(services.recorder.boxes.size(), 2);
    QVERIFY2(services.recorder.boxes.last().prompt.startsWith(
                 QStringLiteral("The date was not saved: the folder ")),
             qPrintable(services.recorder.boxes.last().prompt));
    QCOMPARE(fileBytes(installed("share/quendral-zedi/Database.mdb")), before);
    // The form keeps the installed date, since the new one was never stored.
    QCOMPARE(form.VacationDate, double(QDate(1899, 12, 30).daysTo(QDate(2027, 8, 12))));
    QVERIFY(services.recorder.fatalEnds.isEmpty());
}

// The desktop matches a window to its menu entry, icon and launch feedback by the window's class.
void TestInstall::windowClassIsTheDesktopEntrys() {
    // Without these tools the test is skipped rather than failed.
    for (const char* tool : {"Xvfb", "xdotool", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP("Xvfb, xdotool and xprop are needed to read a window's class");
    QProcess server;
    // -displayfd 1 makes Xvfb write its display number to its stdout once it is ready, and
    // -nolisten tcp keeps it off the network.
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(server.waitForReadyRead(10000));
    // The number is turned into a DISPLAY value by putting a colon before it.
    const QString display = QLatin1Char(':') + QString::fromLatin1(server.readLine()).trimmed();

    QProcessEnvironment environment = userEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    // Selecting xcb forces the X11 platform, where WM_CLASS exists.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(environment); // the proxies are the tests' own dead ones
    program.start(installed("bin/quendral-zedi"), {});
    QVERIFY(program.waitForStarted());
    QProcess search;
    search.setProcessEnvironment(environment);
    // --sync waits until a visible window whose title matches the pattern appears, so no fixed
    // delay is needed.
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), QStringLiteral("^Quendral Zedi! ")});
    QVERIFY(search.waitForFinished(20000));
    // Only the first window id is used if several match.
    const QString window = QString::fromLatin1(search.readAllStandardOutput()).section(u'\n', 0, 0);
    QProcess property;
    property.setProcessEnvironment(environment);
    property.start(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_CLASS")});
    QVERIFY(property.waitForFinished(10000));
    const QString windowClass = QString::fromLatin1(property.readAllStandardOutput()).trimmed();
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    server.terminate();
    QVERIFY(server.waitForFinished(10000));

    // The desktop entry is read as an INI file, and its group and key form the settings path.
    const QSettings entry(installed("share/applications/org.quendral.zedi.desktop"), QSettings::IniFormat);
    const QString wmClass = entry.value(QStringLiteral("Desktop Entry/StartupWMClass")).toString();
    QVERIFY(!wmClass.isEmpty());
    // Both the instance and the class name, since desktops match either.
    QCOMPARE(windowClass, QStringLiteral("WM_CLASS(STRING) = \"%1\", \"%1\"").arg(wmClass));
}

void TestInstall::desktopFilesPassTheirValidators_data() {
    QTest::addColumn<QString>("validator");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("desktop entry") << "desktop-file-validate"
                                   << QStringList{installed("share/applications/org.quendral.zedi.desktop")};
    QTest::newRow("metainfo") << "appstreamcli"
                              << QStringList{"validate", "--no-net",
                                             installed("share/metainfo/org.quendral.zedi.metainfo.xml")};
}

void TestInstall::desktopFilesPassTheirValidators() {
    QFETCH(QString, validator);
    QFETCH(QStringList, arguments);
    if (QStandardPaths::findExecutable(validator).isEmpty())
        QSKIP("the validator is not installed");
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(validator, arguments);
    QVERIFY(check.waitForFinished(60000));
    const QByteArray said = check.readAll();
    QVERIFY2(check.exitCode() == 0, said.constData());
    // Stricter than the exit code: any error, warning or hint the validator prints fails the test
    // even when it exits with 0.
    QVERIFY2(!said.contains("error") && !said.contains("warning") && !said.contains("hint"),
             said.constData());
}

void TestInstall::installedFilesAreUnchanged() {
    // Runs last, after every test that started the program, and catches any change to the
    // installed files despite their read-only bits.
    QCOMPARE(snapshot(installed({})), m_installedFiles);
}

int main(int argc, char** argv) {
    // A QApplication is needed because some tests build the main window inside this process.
    QApplication app(argc, argv);
    TestInstall test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_install.moc"
