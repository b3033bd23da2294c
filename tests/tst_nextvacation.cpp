// The main window with its stored vacation date and countdown, and the Next Vacation dialog driven
// as a user would: open, pick, save, close; the main window locked while the dialog is open.
#include "databasefile.h"
#include "fakeservices.h"
#include "programfoldercopy.h"

#include "app/frmmain.h"
#include "platform/data/datacontrol.h"
#include "platform/error/runtimeerror.h"
#include "platform/forms/engine.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <ctime>

using namespace platform;

namespace {

// Exercises the stored vacation date from start-up through the Next Vacation dialog, against a
// fresh copy of the program folder and its database for each test function. Unlike the main-window
// tests, init only sets the fake clock to 14 December 2026, 14:30 and leaves building and showing
// the form to showMain, so a test can damage the database first and watch start-up fail. tick
// fires the form's one-second timer at once, and countdownCaptions reads the date, day, hour and
// minute labels. dialog finds the dialog by object name among the visible top-level windows.
// Results are read from the engine recorder's boxes and ends, and from the database file through
// storedVacationDate.
void tick(app::frmMain& form) {
    QMetaObject::invokeMethod(form.control<QTimer>("Timer1"), "timeout");
}

// Reads the date, days, hours and minutes captions in that order, so whole countdown states can be
// compared in one check.
QStringList countdownCaptions(app::frmMain& form) {
    QStringList captions;
    for (const char* name : {"lblNextVacation", "lblDays", "lblHours", "lblMinutes"})
        captions << form.control<QLabel>(QString::fromLatin1(name))->text();
    return captions;
}

} // namespace

class TestNextVacation : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void mainWindowCountsDownFromTheStoredDate();
    void startUpFailsBeforeTheWindowIsShown_data();
    void startUpFailsBeforeTheWindowIsShown();
    void dialogOpensAtTodayAndLocksTheMainWindow();
    void saveWritesTheDateAndTellsTheMainWindow();
    void closingWithoutSaveChangesNothing_data();
    void closingWithoutSaveChangesNothing();
    void countdownKeepsTickingWhileTheDialogIsOpen();
    void failedSaveKeepsTheDialogAndTheDate_data();
    void failedSaveKeepsTheDialogAndTheDate();

private:
    // The dialog's window, while the dialog is loaded.
    static QWidget* dialog();
    template <typename T> static T* dialogControl(const char* name) {
        // Returns null when no dialog is showing, so a control lookup after the dialog has closed
        // gives null instead of searching a missing window.
        return dialog() ? dialog()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    void showMain();
    void openDialog();
    // storedVacationDate and execOnDatabase read and change this file directly, outside the form.
    QString database() const { return m_folder->file(QStringLiteral("Database.mdb")); }

    std::unique_ptr<ProgramFolderCopy> m_folder;
    std::unique_ptr<FakeServices> m_services;
    EngineRecorder* m_engine = nullptr;
    // Points into m_services; setting it changes what both the form's countdown and the dialog's
    // picker take as now.
    FakeClock* m_clock = nullptr;
    std::unique_ptr<app::frmMain> m_form;
};

void TestNextVacation::init() {
    m_folder = std::make_unique<ProgramFolderCopy>();
    m_services = std::make_unique<FakeServices>();
    m_engine = &m_services->recorder;
    m_clock = &m_services->clock;
    // Fixes now at 14 December 2026, 14:30, then checks that the database copy holds 12 August
    // 2027, the date every test compares against.
    m_clock->set(QDateTime(QDate(2026, 12, 14), QTime(14, 30)));
    QCOMPARE(storedVacationDate(database()), QStringLiteral("2027-08-12 00:00:00"));
}

void TestNextVacation::cleanup() {
    m_form.reset();
    // Runs pending deferred deletions, such as closed dialog windows, before the services and
    // folder they may use are destroyed.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_services.reset();
    m_folder.reset();
}

QWidget* TestNextVacation::dialog() {
    // Matches on object name and visibility, so a closed dialog still awaiting deletion is not
    // found.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("frmNextVacation") && window->isVisible())
            return window;
    }
    return nullptr;
}

void TestNextVacation::showMain() {
    m_form = std::make_unique<app::frmMain>(m_services->in(m_folder->path()));
    // Show runs inside the engine's guard; a start-up failure would appear in the recorder's fatal
    // ends, which must stay empty here.
    m_engine->engine.guard([this] { m_form->Show(); });
    QVERIFY(m_engine->fatalEnds.isEmpty());
}

void TestNextVacation::openDialog() {
    m_form->control<QAction>("mnuNextVacation")->trigger();
    QVERIFY(dialog());
}

void TestNextVacation::mainWindowCountsDownFromTheStoredDate() {
    showMain();
    QCOMPARE(m_form->VacationDate, toDateValue(QDate(2027, 8, 12)));
    // Until the first tick, the labels keep captions that do not come from the stored date.
    QCOMPARE(countdownCaptions(*m_form), QStringList({"August 12, 2003", "100", "100", "100"}));
    tick(*m_form);
    // From 14 Dec 2026 14:30 to 12 Aug 2027 00:00 is 240 days, 9 hours and 30 minutes on the wall
    // clock; the spring clock change takes an hour off, leaving 240, 8 and 30.
    QCOMPARE(countdownCaptions(*m_form), QStringList({"August 12, 2027", "240", "8", "30"}));
}

void TestNextVacation::startUpFailsBeforeTheWindowIsShown_data() {
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<QString>("prompt"); // %1: the database file
    QTest::newRow("missing file")
        << QByteArray() << "Run-time error '3024':\n\nCannot open the database '%1': the file does not exist";
    QTest::newRow("Null date")
        << QByteArray("UPDATE VacationDate SET Date = NULL")
        << "Run-time error '94':\n\nInvalid use of Null: the value is empty, not a date "
           "(field Date of the vacation row in '%1')";
    // With ID set to 0 the row stays in the table, yet the expected prompt says the record source
    // returned no rows.
    QTest::newRow("no visible row")
        << QByteArray("UPDATE VacationDate SET ID = 0")
        << "Run-time error '3021':\n\nNo current record: the record source returned "
           "no rows from '%1'";
}

void TestNextVacation::startUpFailsBeforeTheWindowIsShown() {
    QFETCH(QByteArray, sql);
    QFETCH(QString, prompt);
    // An empty sql means the database file is deleted rather than edited.
    if (sql.isEmpty())
        QVERIFY(QFile::remove(database()));
    else
        execOnDatabase(database(), sql.constData());
    m_form = std::make_unique<app::frmMain>(m_services->in(m_folder->path()));
    m_engine->engine.guard([this] { m_form->Show(); });
    // Start-up ends the program once with EXIT_FAILURE after one box titled Quendral. The window
    // is never shown, though the caption is already set, and a missing file is not recreated by
    // the attempt.
    QCOMPARE(m_engine->fatalEnds, QList<int>{EXIT_FAILURE});
    QCOMPARE(m_engine->boxes.size(), 1);
    QCOMPARE(m_engine->boxes.at(0).prompt, prompt.arg(database()));
    QCOMPARE(m_engine->boxes.at(0).title, QStringLiteral("Quendral"));
    QVERIFY(!m_form->window()->isVisible());
    QCOMPARE(m_form->Caption(), QStringLiteral("Quendral Zedi! 4.0"));
    if (sql.isEmpty())
        QVERIFY(!QFile::exists(database()));
}

void TestNextVacation::dialogOpensAtTodayAndLocksTheMainWindow() {
    showMain();
    openDialog();
    QWidget* window = dialog();
    QCOMPARE(window->windowTitle(), QStringLiteral("Next Vacation"));
    QCOMPARE(window->size(), QSize(286, 175));
    QVERIFY(!(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(dialogControl<QLabel>("Label1")->geometry(), QRect(24, 24, 249, 25));
    QCOMPARE(dialogControl<QLabel>("Label1")->text(), QStringLiteral("Choose date of next vacation"));
    QCOMPARE(dialogControl<QWidget>("DTPicker1")->geometry(), QRect(96, 72, 89, 21));
    QCOMPARE(dialogControl<QWidget>("cmdSave")->geometry(), QRect(64, 128, 65, 25));
    QCOMPARE(dialogControl<QWidget>("cmdClose")->geometry(), QRect(152, 128, 65, 25));
    QCOMPARE(dialogControl<QPushButton>("cmdSave")->text(), QStringLiteral("Save"));
    QCOMPARE(dialogControl<QPushButton>("cmdClose")->text(), QStringLiteral("Close"));

    auto* picker = dialogControl<QDateEdit>("DTPicker1");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(picker);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Date of next vacation"));
    // The picker opens at the fake clock's date, not at the stored vacation date.
    QCOMPARE(picker->date(), QDate(2026, 12, 14));
    QCOMPARE(picker->minimumDate(), QDate(1601, 1, 1));
    QCOMPARE(picker->maximumDate(), QDate(9999, 12, 31));
    QVERIFY(picker->calendarPopup());
    QVERIFY2(picker->text().contains(QStringLiteral("2026")), qPrintable(picker->text()));

    // The main window stays disabled for as long as this dialog is open.
    QVERIFY(!m_form->Enabled());

    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(QApplication::focusWidget(), dialogControl<QWidget>("cmdSave"));
    // Tab goes from Save to Close and then into the picker, where focus may land on a child of the
    // date edit, such as its line edit; hence the ancestor check.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialogControl<QWidget>("cmdClose"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(dialogControl<QWidget>("DTPicker1")->isAncestorOf(QApplication::focusWidget()) ||
            QApplication::focusWidget() == dialogControl<QWidget>("DTPicker1"));
    // Neither button is the cancel button: Escape leaves the dialog open.
    QTest::keyClick(dialogControl<QWidget>("cmdSave"), Qt::Key_Escape);
    QCOMPARE(dialog(), window);

    // The main window takes no clicks, and ignores its own close command, while it is disabled.
    QTest::mouseClick(m_form->control<QPushButton>("cmdClose"), Qt::LeftButton);
    m_form->window()->close();
    // The form is still loaded and no normal end was recorded, so the close command was ignored.
    QVERIFY(m_form->isLoaded());
    QVERIFY(m_engine->normalEnds.isEmpty());
}

void TestNextVacation::saveWritesTheDateAndTellsTheMainWindow() {
    showMain();
    openDialog();
    dialogControl<QDateEdit>("DTPicker1")->setDate(QDate(2027, 1, 15));
    QTest::mouseClick(dialogControl<QPushButton>("cmdSave"), Qt::LeftButton);
    QCOMPARE(storedVacationDate(database()), QStringLiteral("2027-01-15 00:00:00"));
    QCOMPARE(m_form->VacationDate, toDateValue(QDate(2027, 1, 15)));
    auto* mainControl = m_form->window()->findChild<Adodc*>(QStringLiteral("adoDate"));
    // MoveFirst reads the main window's own data control after the save, which shows that its
    // recordset was refreshed and not only VacationDate.
    mainControl->Recordset().MoveFirst();
    QCOMPARE(mainControl->Recordset().Fields(QStringLiteral("Date")).Value().number(),
             toDateValue(QDate(2027, 1, 15)));
    QCOMPARE(m_engine->boxes.size(), 1);
    QCOMPARE(m_engine->boxes.at(0).prompt, QStringLiteral("Date Has Been Changed!"));
    QCOMPARE(m_engine->boxes.at(0).buttons, 0);
    QCOMPARE(m_engine->boxes.at(0).title, QStringLiteral("Finished"));
    tick(*m_form);
    // From 14 Dec 14:30 to 15 Jan 00:00 is 31 days, 9 hours and 30 minutes, with no clock change
    // in between.
    QCOMPARE(countdownCaptions(*m_form), QStringList({"January 15, 2027", "31", "9", "30"}));

    // A past date is taken as it is, and saving again repeats every step.
    dialogControl<QDateEdit>("DTPicker1")->setDate(QDate(2026, 12, 1));
    QTest::mouseClick(dialogControl<QPushButton>("cmdSave"), Qt::LeftButton);
    QCOMPARE(storedVacationDate(database()), QStringLiteral("2026-12-01 00:00:00"));
    // The second save adds a second box, and the dialog stays open after each save.
    QCOMPARE(m_engine->boxes.size(), 2);
    QVERIFY(dialog());
    tick(*m_form);
    // A date already passed shows an empty day count and zero hours and minutes.
    QCOMPARE(countdownCaptions(*m_form), QStringList({"December 1, 2026", "", "0", "0"}));

    QTest::mouseClick(dialogControl<QPushButton>("cmdClose"), Qt::LeftButton);
    QVERIFY(m_form->Enabled());

    // The next start of the main window reads the saved date.
    m_form.reset();
    showMain();
    QCOMPARE(m_form->VacationDate, toDateValue(QDate(2026, 12, 1)));
}

void TestNextVacation::closingWithoutSaveChangesNothing_data() {
    QTest::addColumn<bool>("closeCommand");
    QTest::newRow("Close button") << false;
    QTest::newRow("window's close command") << true;
}

void TestNextVacation::closingWithoutSaveChangesNothing() {
    QFETCH(bool, closeCommand);
    showMain();
    openDialog();
    dialogControl<QDateEdit>("DTPicker1")->setDate(QDate(2027, 3, 3));
    if (closeCommand)
        dialog()->close();
    else
        QTest::mouseClick(dialogControl<QPushButton>("cmdClose"), Qt::LeftButton);
    QVERIFY(!dialog());
    QVERIFY(m_form->Enabled());
    // The picked date reaches neither the database nor VacationDate, no box is shown, and the
    // program keeps running.
    QCOMPARE(storedVacationDate(database()), QStringLiteral("2027-08-12 00:00:00"));
    QCOMPARE(m_form->VacationDate, toDateValue(QDate(2027, 8, 12)));
    QVERIFY(m_engine->boxes.isEmpty());
    QVERIFY(!m_engine->programEnded());

    // Opened again, it starts afresh at today.
    m_clock->set(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    openDialog();
    QCOMPARE(dialogControl<QDateEdit>("DTPicker1")->date(), QDate(2026, 12, 15));
    QVERIFY(!m_form->Enabled());
}

void TestNextVacation::countdownKeepsTickingWhileTheDialogIsOpen() {
    showMain();
    openDialog();
    auto* days = m_form->control<QLabel>("lblDays");
    // A marker text shows whether the label gets rewritten.
    days->setText(QStringLiteral("stale"));
    m_clock->set(QDateTime(QDate(2027, 8, 11), QTime(6, 0)));
    // Only the real one-second timer can clear it here, and 2.5 seconds allows more than two
    // ticks. The 18 hours left until midnight on 12 August show as an empty day count and 18
    // hours.
    QTRY_COMPARE_WITH_TIMEOUT(days->text(), QString(), 2500);
    QCOMPARE(m_form->control<QLabel>("lblHours")->text(), QStringLiteral("18"));
}

void TestNextVacation::failedSaveKeepsTheDialogAndTheDate_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("message");
    QTest::newRow("locked by another program") << "locked"
                                               << "Cannot open the database '%1': database is locked";
    QTest::newRow("read-only file") << "read-only"
                                    << "Cannot write to '%1': attempt to write a readonly database";
    QTest::newRow("file gone") << "gone"
                               << "Cannot open the database '%1': the file does not exist";
}

void TestNextVacation::failedSaveKeepsTheDialogAndTheDate() {
    QFETCH(QString, cause);
    QFETCH(QString, message);
    showMain();
    openDialog();
    dialogControl<QDateEdit>("DTPicker1")->setDate(QDate(2027, 1, 15));
    tick(*m_form);
    // The countdown is captured before the save, to show later that the failed save left it
    // unchanged.
    const QStringList countdown = countdownCaptions(*m_form);

    std::unique_ptr<DatabaseFault> fault;
    if (cause == QLatin1String("locked"))
        fault = DatabaseFault::lockedByAnotherProgram(database());
    else if (cause == QLatin1String("read-only"))
        fault = DatabaseFault::readOnly(database());
    else
        fault = DatabaseFault::gone(database());
    // A null fault means this condition cannot be produced here, so the row is skipped.
    if (!fault)
        QSKIP("this file system cannot make a file read-only for this user");
    QTest::mouseClick(dialogControl<QPushButton>("cmdSave"), Qt::LeftButton);

    // A failed save ends nothing and shows one exclamation box titled Next Vacation, whose cause
    // follows a fixed first paragraph. The dialog, its picked date, the disabled main window and
    // the old VacationDate all remain.
    QVERIFY(!m_engine->programEnded());
    QVERIFY(m_engine->fatalEnds.isEmpty());
    QCOMPARE(m_engine->boxes.size(), 1);
    const QString prompt = m_engine->boxes.at(0).prompt;
    QVERIFY2(prompt.startsWith(QStringLiteral("The date was not saved.\n\n")), qPrintable(prompt));
    QVERIFY2(prompt.contains(message.arg(database())), qPrintable(prompt));
    QCOMPARE(m_engine->boxes.at(0).buttons, MsgExclamation);
    QCOMPARE(m_engine->boxes.at(0).title, QStringLiteral("Next Vacation"));
    QVERIFY(dialog());
    QCOMPARE(dialogControl<QDateEdit>("DTPicker1")->date(), QDate(2027, 1, 15));
    QVERIFY(!m_form->Enabled());
    QCOMPARE(m_form->VacationDate, toDateValue(QDate(2027, 8, 12)));
    tick(*m_form);
    QCOMPARE(countdownCaptions(*m_form), countdown);

    // Once the cause is gone, Save can be tried again and succeeds.
    fault.reset();
    // The stored date is still the original, so the failed attempt wrote nothing before Save is
    // tried again.
    QCOMPARE(storedVacationDate(database()), QStringLiteral("2027-08-12 00:00:00"));
    QTest::mouseClick(dialogControl<QPushButton>("cmdSave"), Qt::LeftButton);
    QCOMPARE(m_engine->boxes.size(), 2);
    QCOMPARE(m_engine->boxes.at(1).prompt, QStringLiteral("Date Has Been Changed!"));
    QCOMPARE(storedVacationDate(database()), QStringLiteral("2027-01-15 00:00:00"));
    QCOMPARE(m_form->VacationDate, toDateValue(QDate(2027, 1, 15)));
}

// Uses its own main instead of QTEST_MAIN so that the zone and the locale are set before
// QApplication is created.
int main(int argc, char** argv) {
    // The countdown runs in real time: a zone with daylight saving, whatever the machine's own settings.
    qputenv("TZ", "America/Los_Angeles");
    tzset();
    // Fixing LC_ALL before the QApplication exists means the locale the program starts with does
    // not depend on the machine.
    qputenv("LC_ALL", "C.UTF-8");
    QApplication app(argc, argv);
    TestNextVacation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_nextvacation.moc"
