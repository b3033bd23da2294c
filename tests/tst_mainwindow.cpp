// The main window as it opens: layout in pixels against the design twips, title, focus and the Tab
// order, menu, timer, the two commands that end the program, and the two dialogs it opens.
#include "fakeservices.h"
#include "programfoldercopy.h"

#include "app/frmmain.h"

#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <ctime>

// Drives the main window, built fresh for each test function from a copied program folder and fake
// services, and checks what it shows and how it reacts. init builds and shows the form, and
// cleanup tears down the form, the services and the folder in that order. reload repeats the build
// partway through a test, so the new form reads settings written to the folder's ini file. Data
// functions feed rows to their test, which looks up each control by object name through
// control<T>. Program ends and message boxes are read from the fake services' recorder, and the
// timer is fired by invoking its timeout directly where a tick is needed at a set clock time.
class TestMainWindow : public QObject {
    Q_OBJECT
public:
    // The countdown runs in real time: a zone with daylight saving, whatever the machine's own settings.
    static void initMain() {
        // Set before the QApplication exists (QTEST_MAIN calls initMain first) and followed by
        // tzset, so the C library's local-time conversions use this zone from the start.
        qputenv("TZ", "America/Los_Angeles");
        tzset();
    }

private slots:
    void init();
    void cleanup();
    void layoutInPixels_data();
    void layoutInPixels();
    void controlsStayWhenTheWindowIsResized();
    void clientAreaBelowTheMenu();
    void titleAndHeadingFromTheVersion();
    void appearance();
    void captions_data();
    void captions();
    void picturesNamedForScreenReaders_data();
    void picturesNamedForScreenReaders();
    void tabOrder_data();
    void tabOrder();
    void countdownReadsAsASentence();
    void menu();
    void refreshEveryCheckedAtLoad_data();
    void refreshEveryCheckedAtLoad();
    void refreshEveryChoiceIsKept();
    void timerRunsFromCreation();
    void closeAndExitEndTheProgram_data();
    void closeAndExitEndTheProgram();
    void aboutFromTheHelpMenu();
    void aboutOutlivesTheMainWindow();
    void dialogsAreDialogsAboveTheMainWindow_data();
    void dialogsAreDialogsAboveTheMainWindow();

private:
    // The settings are an ini file inside the copied program folder, the same path the form is
    // given in init and reload.
    QString settingsFile() const { return m_folder->file(QStringLiteral("quendral-zedi.ini")); }
    QStringList checkedRefreshChoices() const;
    void reload();

    std::unique_ptr<ProgramFolderCopy> m_folder;
    std::unique_ptr<FakeServices> m_services;
    // Points into m_services, so it is valid only while m_services lives.
    EngineRecorder* m_engine = nullptr;
    // Rebuilt by reload; tests reach its widgets by object name through control<T>.
    std::unique_ptr<app::frmMain> m_form;
};

// Runs before every test function, so each one gets a fresh folder copy, fresh services and a form
// that has been shown and reports itself loaded.
void TestMainWindow::init() {
    m_folder = std::make_unique<ProgramFolderCopy>();
    m_services = std::make_unique<FakeServices>();
    m_engine = &m_services->recorder;
    // The form takes the services bound to the copied folder's path, so the files it reads and
    // writes are those in that copy.
    m_form = std::make_unique<app::frmMain>(m_services->in(m_folder->path()));
    m_form->Show();
    QVERIFY(m_form->isLoaded());
}

// Destroys in reverse order of creation, so the form never outlives the services and folder it was
// built from.
void TestMainWindow::cleanup() {
    m_form.reset();
    m_services.reset();
    m_folder.reset();
}

// Row names carry the design-time twips. For example, lblTitle's 5535 by 615 twips divide to 369
// by 41 pixels, and imgLV4's left edge of 9100/15 = 606.67 rounds to 607.
void TestMainWindow::layoutInPixels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("pixels");
    // Twips / 15, rounded to the nearest pixel; labels in Frame1 are relative to the frame.
    QTest::newRow("lblTitle 240,120,5535,615") << "lblTitle" << QRect(16, 8, 369, 41);
    QTest::newRow("lblInstructions 6600,240,4695,375") << "lblInstructions" << QRect(440, 16, 313, 25);
    // 410/15 = 27.33 rounds down to 27, while imgLV1's 390/15 is exactly 26, so neighbouring
    // controls can differ by one pixel.
    QTest::newRow("lblCameraOne 410,1080,2415,255") << "lblCameraOne" << QRect(27, 72, 161, 17);
    QTest::newRow("imgLV1 390,1320,2415,1815") << "imgLV1" << QRect(26, 88, 161, 121);
    QTest::newRow("imgLV4 9100,1320,2415,1815") << "imgLV4" << QRect(607, 88, 161, 121);
    QTest::newRow("lblMGM 405,3240,2415,255") << "lblMGM" << QRect(27, 216, 161, 17);
    QTest::newRow("imgMain 390,3840,5415,3975") << "imgMain" << QRect(26, 256, 361, 265);
    QTest::newRow("lblMainPicture 480,7920,5295,255") << "lblMainPicture" << QRect(32, 528, 353, 17);
    QTest::newRow("imgWeather 7800,4080,2175,1695") << "imgWeather" << QRect(520, 272, 145, 113);
    QTest::newRow("Frame1 7250,6000,3255,1575") << "Frame1" << QRect(483, 400, 217, 105);
    // Frame-relative: 780,630 become 52,42 inside Frame1, not window coordinates near 483,400.
    QTest::newRow("lblNextVacation in frame 780,630,1695,255") << "lblNextVacation" << QRect(52, 42, 113, 17);
    QTest::newRow("lblMinutes in frame 2025,960,375,255") << "lblMinutes" << QRect(135, 64, 25, 17);
    QTest::newRow("lblHours2 in frame 1410,1200,495,255") << "lblHours2" << QRect(94, 80, 33, 17);
    QTest::newRow("cmdRefresh 9000,7800,975,375") << "cmdRefresh" << QRect(600, 520, 65, 25);
    QTest::newRow("cmdClose 10560,7800,975,375") << "cmdClose" << QRect(704, 520, 65, 25);
}

void TestMainWindow::layoutInPixels() {
    QFETCH(QString, name);
    QFETCH(QRect, pixels);
    // Each row looks the control up by object name; a missing control fails with its name instead
    // of crashing on the geometry call.
    auto* widget = m_form->control<QWidget>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->geometry(), pixels);
}

void TestMainWindow::controlsStayWhenTheWindowIsResized() {
    // Growing the window to 1200 by 900 must leave the controls at their fixed pixel positions;
    // processEvents lets the resize and any layout pass run before the geometry is read.
    m_form->window()->resize(1200, 900);
    QApplication::processEvents();
    QCOMPARE(m_form->control<QWidget>("imgMain")->geometry(), QRect(26, 256, 361, 265));
    QCOMPARE(m_form->control<QWidget>("cmdClose")->geometry(), QRect(704, 520, 65, 25));
}

void TestMainWindow::clientAreaBelowTheMenu() {
    auto* window = qobject_cast<QMainWindow*>(m_form->window());
    QVERIFY(window);
    QCOMPARE(window->centralWidget()->size(), QSize(792, 554));
    // The client area's top equals the menu bar's height, so nothing is drawn under the bar.
    QCOMPARE(window->centralWidget()->y(), window->menuBar()->height());
}

void TestMainWindow::titleAndHeadingFromTheVersion() {
    // The window caption and the heading label both carry the same product name and version
    // string.
    QCOMPARE(m_form->Caption(), QStringLiteral("Quendral Zedi! 4.0"));
    QCOMPARE(m_form->control<QLabel>("lblTitle")->text(), QStringLiteral("Quendral Zedi! 4.0"));
}

void TestMainWindow::appearance() {
    auto* title = m_form->control<QLabel>("lblTitle");
    QCOMPARE(title->font().pointSizeF(), 24.0);
    QVERIFY(title->font().bold());
    // The narrow face the captions are laid out for, installed with the program's dependencies; the
    // designed Arial is only an alias of it here.
    QCOMPARE(QFontInfo(title->font()).family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(QFontInfo(m_form->control<QLabel>("lblNextVacation")->font()).family(),
             QStringLiteral("Liberation Sans"));
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    auto* heading = m_form->control<QLabel>("lblCameraThree");
    QCOMPARE(heading->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    // Only the centring bit is tested, so vertical alignment flags may be anything.
    QVERIFY(heading->alignment() & Qt::AlignHCenter);
    auto* date = m_form->control<QLabel>("lblNextVacation");
    QCOMPARE(date->font().pointSizeF(), 9.0);
    QCOMPARE(date->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    QCOMPARE(m_form->control<QLabel>("lblDays")->palette().color(QPalette::WindowText), QColor(0, 0, 192));
    // lblDays2 is checked here because captions_data covers only lblHours2 and lblMinutes2.
    QCOMPARE(m_form->control<QLabel>("lblDays2")->text(), QStringLiteral("Days"));
    // imgLV2 and imgWeather use a cursor made from a bitmap, while imgMain keeps the standard
    // arrow.
    QVERIFY(m_form->control<QWidget>("imgLV2")->cursor().shape() == Qt::BitmapCursor);
    QVERIFY(m_form->control<QWidget>("imgWeather")->cursor().shape() == Qt::BitmapCursor);
    QCOMPARE(m_form->control<QWidget>("imgMain")->cursor().shape(), Qt::ArrowCursor);
    // A window icon must be set; its image is not checked.
    QVERIFY(!m_form->window()->windowIcon().isNull());
}

void TestMainWindow::captions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("lblInstructions") << "lblInstructions"
                                     << "Select camera to view in large screen";
    QTest::newRow("lblCameraOne") << "lblCameraOne"
                                  << "Camera ONE";
    QTest::newRow("lblCameraTwo") << "lblCameraTwo"
                                  << "Camera TWO";
    QTest::newRow("lblCameraThree") << "lblCameraThree"
                                    << "Camera THREE";
    QTest::newRow("lblCameraFour") << "lblCameraFour"
                                   << "Camera FOUR";
    QTest::newRow("lblMGM") << "lblMGM"
                            << "MGM Grand Hotel/Casino";
    QTest::newRow("lblStratosphere") << "lblStratosphere"
                                     << "Stratosphere Hotel/Casino";
    QTest::newRow("lblRainbowCurve") << "lblRainbowCurve"
                                     << "Rainbow Curve";
    QTest::newRow("lblParis") << "lblParis"
                              << "Paris Hotel/Casino";
    QTest::newRow("lblMainPicture") << "lblMainPicture"
                                    << "MGM Grand Hotel/Casino";
    QTest::newRow("lblWeather") << "lblWeather"
                                << "Current Quendral Weather";
    QTest::newRow("lblVacation") << "lblVacation"
                                 << "Time To Next Vacation";
    QTest::newRow("lblHours2") << "lblHours2"
                               << "Hours";
    QTest::newRow("lblMinutes2") << "lblMinutes2"
                                 << "Mins";
    QTest::newRow("cmdRefresh") << "cmdRefresh"
                                << "Refresh";
    QTest::newRow("cmdClose") << "cmdClose"
                              << "Close";
}

void TestMainWindow::captions() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QWidget* widget = m_form->control<QWidget>(name);
    QVERIFY2(widget, qPrintable(name));
    // Reads the generic text property, so labels and push buttons go through one check; a widget
    // without such a property yields an empty string and fails the comparison.
    QCOMPARE(widget->property("text").toString(), caption);
}

void TestMainWindow::picturesNamedForScreenReaders_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");
    // Each camera picture's name joins its heading and its place caption with a colon; imgMain's
    // name uses the place shown in lblMainPicture.
    QTest::newRow("imgLV1") << "imgLV1"
                            << "Camera ONE: MGM Grand Hotel/Casino";
    QTest::newRow("imgLV2") << "imgLV2"
                            << "Camera TWO: Stratosphere Hotel/Casino";
    QTest::newRow("imgLV3") << "imgLV3"
                            << "Camera THREE: Rainbow Curve";
    QTest::newRow("imgLV4") << "imgLV4"
                            << "Camera FOUR: Paris Hotel/Casino";
    QTest::newRow("imgWeather") << "imgWeather"
                                << "Current Quendral weather banner";
    QTest::newRow("imgMain") << "imgMain"
                             << "Enlarged camera: MGM Grand Hotel/Casino";
    QTest::newRow("Frame1") << "Frame1"
                            << "Time To Next Vacation";
}

void TestMainWindow::picturesNamedForScreenReaders() {
    QFETCH(QString, name);
    QFETCH(QString, accessibleName);
    // Asks Qt's accessibility layer rather than reading a widget property, so the name checked is
    // the one a screen reader would get.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(m_form->control<QWidget>(name));
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
}

void TestMainWindow::tabOrder_data() {
    QTest::addColumn<int>("tabs"); // Shift+Tab when negative
    QTest::addColumn<QString>("focused");
    // Row zero presses nothing and checks where focus lands when the window opens.
    QTest::newRow("opens on Close") << 0 << "cmdClose";
    QTest::newRow("Tab: Refresh") << 1 << "cmdRefresh";
    QTest::newRow("2 Tabs: camera ONE") << 2 << "imgLV1";
    QTest::newRow("3 Tabs: camera TWO") << 3 << "imgLV2";
    QTest::newRow("4 Tabs: camera THREE") << 4 << "imgLV3";
    QTest::newRow("5 Tabs: camera FOUR") << 5 << "imgLV4";
    QTest::newRow("6 Tabs: weather banner") << 6 << "imgWeather";
    // Seven Tabs pass the six stops and wrap back to Close.
    QTest::newRow("7 Tabs: round to Close") << 7 << "cmdClose";
    // Negative counts go backwards from Close around the same ring.
    QTest::newRow("Shift+Tab from Close: weather banner") << -1 << "imgWeather";
    QTest::newRow("2 Shift+Tabs: camera FOUR") << -2 << "imgLV4";
}

void TestMainWindow::tabOrder() {
    QFETCH(int, tabs);
    QFETCH(QString, focused);
    // Key presses only move focus within the active window, so the window is activated and the
    // test waits for the system to confirm it before pressing anything.
    QApplication::setActiveWindow(m_form->window());
    QVERIFY(QTest::qWaitForWindowActive(m_form->window()));
    for (int i = 0; i < std::abs(tabs); ++i)
        QTest::keyClick(QApplication::focusWidget(), tabs > 0 ? Qt::Key_Tab : Qt::Key_Backtab);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
}

void TestMainWindow::countdownReadsAsASentence() {
    // The stored date is 12 August 2027: from 12 December 2026, 19:20, 242 days, 4 hours and 40 minutes
    // on the wall clock, an hour less in real time as the clocks go forward in March.
    m_services->clock.set(QDateTime(QDate(2026, 12, 12), QTime(19, 20)));
    // Invokes the timeout signal directly, so one tick runs at the fake clock's time without
    // waiting up to a second for the real timer.
    QMetaObject::invokeMethod(m_form->control<QTimer>("Timer1"), "timeout");
    QStringList said;
    // Each label's accessible name must carry its own unit, so that joined they read as one
    // sentence.
    for (const char* name : {"lblDays", "lblHours", "lblMinutes"})
        said
            << QAccessible::queryAccessibleInterface(m_form->control<QWidget>(name))->text(QAccessible::Name);
    QCOMPARE(said.join(QStringLiteral(", ")), QStringLiteral("242 days, 3 hours, 40 minutes"));
}

void TestMainWindow::menu() {
    auto* bar = qobject_cast<QMainWindow*>(m_form->window())->menuBar();
    QStringList captions;
    // Walks the bar's menus, their items and one level of submenu, indenting two and four spaces,
    // so a wrong order, caption or nesting shows up as one list difference.
    for (QAction* menu : bar->actions()) {
        captions << menu->text();
        for (QAction* item : menu->menu()->actions()) {
            captions << QStringLiteral("  ") + item->text();
            if (item->menu())
                for (QAction* choice : item->menu()->actions())
                    captions << QStringLiteral("    ") + choice->text();
        }
    }
    // The ampersands mark the access keys; refreshEveryChoiceIsKept relies on F, E and O.
    QCOMPARE(captions, QStringList({"&File", "  Set Next Vacation", "  &Cameras...", "  Refresh &Every",
                                    "    &Off", "    &1 Minute", "    &5 Minutes", "    1&5 Minutes",
                                    "    &30 Minutes", "    &60 Minutes", "  Exit", "&Help", "  About"}));
}

// Returns the object names of the checked Refresh Every items in menu order. A correct menu gives
// one name, or an empty list when no item is checked.
QStringList TestMainWindow::checkedRefreshChoices() const {
    QStringList checked;
    auto* menu = m_form->control<QMenu>(QStringLiteral("mnuRefreshEvery"));
    for (QAction* choice : menu->actions()) {
        // Radio items: one choice of several, as a screen reader tells them.
        if (!choice->isCheckable() || !choice->actionGroup() || !choice->actionGroup()->isExclusive())
            return {QStringLiteral("not a radio item: ") + choice->objectName()};
        if (choice->isChecked())
            checked << choice->objectName();
    }
    return checked;
}

// Destroys the current form first, then builds and shows a new one on the same services and
// folder, so the new form reads whatever is now in the settings file.
void TestMainWindow::reload() {
    m_form.reset();
    m_form = std::make_unique<app::frmMain>(m_services->in(m_folder->path()));
    m_form->Show();
}

void TestMainWindow::refreshEveryCheckedAtLoad_data() {
    QTest::addColumn<QByteArray>("contents"); // empty: no file at all
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("no file: Off") << QByteArray() << QStringList{"mnuRefreshOff"};
    QTest::newRow("Every=0: Off") << QByteArray("[Refresh]\nEvery=0\n") << QStringList{"mnuRefreshOff"};
    // Text that is not a number is read as Off, the same as 0 or a missing file.
    QTest::newRow("text: Off") << QByteArray("[Refresh]\nEvery=abc\n") << QStringList{"mnuRefreshOff"};
    // Every is stored in seconds: 60 picks 1 Minute, 900 picks 15 Minutes and 3600 picks 60
    // Minutes.
    QTest::newRow("Every=60: 1 Minute") << QByteArray("[Refresh]\nEvery=60\n") << QStringList{"mnuRefresh1"};
    QTest::newRow("Every=900: 15 Minutes")
        << QByteArray("[Refresh]\nEvery=900\n") << QStringList{"mnuRefresh15"};
    QTest::newRow("Every=3600: 60 Minutes")
        << QByteArray("[Refresh]\nEvery=3600\n") << QStringList{"mnuRefresh60"};
    // A number of seconds that no item stands for leaves every item unchecked rather than falling
    // back to Off.
    QTest::newRow("a value not in the menu: none") << QByteArray("[Refresh]\nEvery=45\n") << QStringList();
    QTest::newRow("5, taken as 10: none") << QByteArray("[Refresh]\nEvery=5\n") << QStringList();
}

void TestMainWindow::refreshEveryCheckedAtLoad() {
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, checked);
    if (!contents.isEmpty()) {
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // The form shown in init already read its settings, so it is rebuilt to read the file just
    // written.
    reload();
    QCOMPARE(checkedRefreshChoices(), checked);
}

void TestMainWindow::refreshEveryChoiceIsKept() {
    // Picking 5 Minutes stores 300 seconds under Refresh/Every, and the choice survives a rebuild
    // of the form.
    m_form->control<QAction>("mnuRefresh5")->trigger();
    QCOMPARE(checkedRefreshChoices(), QStringList{"mnuRefresh5"});
    // A separate QSettings on the same ini file reads back what the form wrote.
    QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value("Refresh/Every").toString(),
             QStringLiteral("300"));
    reload();
    QCOMPARE(checkedRefreshChoices(), QStringList{"mnuRefresh5"});

    // Off, by the keyboard: Alt+F, E, O.
    QApplication::setActiveWindow(m_form->window());
    QVERIFY(QTest::qWaitForWindowActive(m_form->window()));
    QTest::keyClick(m_form->window(), Qt::Key_F, Qt::AltModifier);
    auto* file = m_form->control<QMenu>(QStringLiteral("mnuFile"));
    // Menus open through the event loop after the key press, so QTRY polls until each one is
    // visible.
    QTRY_VERIFY(file->isVisible());
    QTest::keyClick(file, Qt::Key_E);
    auto* every = m_form->control<QMenu>(QStringLiteral("mnuRefreshEvery"));
    QTRY_VERIFY(every->isVisible());
    QTest::keyClick(every, Qt::Key_O);
    QTRY_COMPARE(checkedRefreshChoices(), QStringList{"mnuRefreshOff"});
    // Off removes the Refresh/Every key rather than writing 0, and choosing it shows no message
    // box.
    QVERIFY(!QSettings(settingsFile(), QSettings::IniFormat).contains("Refresh/Every"));
    QVERIFY(m_engine->boxes.isEmpty());
}

void TestMainWindow::timerRunsFromCreation() {
    // The one-second timer is already running right after init, before the test touches the form.
    auto* timer = m_form->control<QTimer>("Timer1");
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1000);
}

void TestMainWindow::closeAndExitEndTheProgram_data() {
    QTest::addColumn<bool>("useMenu");
    QTest::newRow("Close button") << false;
    QTest::newRow("File, Exit") << true;
}

void TestMainWindow::closeAndExitEndTheProgram() {
    QFETCH(bool, useMenu);
    if (useMenu)
        m_form->control<QAction>("mnuExit")->trigger();
    else
        QTest::mouseClick(m_form->control<QPushButton>("cmdClose"), Qt::LeftButton);
    // Both paths unload the form, record exactly one normal end with EXIT_SUCCESS and show no
    // message box.
    QVERIFY(!m_form->isLoaded());
    QCOMPARE(m_engine->normalEnds, QList<int>{EXIT_SUCCESS});
    QVERIFY(m_engine->boxes.isEmpty());
}

void TestMainWindow::aboutFromTheHelpMenu() {
    // The About form is reached through the main form's aboutForm. Triggering mnuAbout loads and
    // shows it as a parentless, non-modal window and leaves the main window enabled.
    about::frmAbout& about = m_form->aboutForm();
    QAction* mnuAbout = m_form->control<QAction>("mnuAbout");
    mnuAbout->trigger();
    QVERIFY(about.isLoaded());
    QVERIFY(about.window()->isVisible());
    QCOMPARE(about.window()->windowModality(), Qt::NonModal);
    QVERIFY(!about.window()->parentWidget());
    QVERIFY(m_form->Enabled());
    auto* version = about.control<QLabel>("lblVersion");
    QCOMPARE(version->text(), QStringLiteral("Version 4.0"));

    // A second choice shows the same window without loading it again.
    QPointer<QWidget> first = about.window();
    // Overwriting the version line marks this window: if the second trigger loaded the form again,
    // the text would read Version 4.0 again.
    version->setText(QStringLiteral("shown before"));
    mnuAbout->trigger();
    QCOMPARE(about.window(), first.data());
    QCOMPARE(version->text(), QStringLiteral("shown before"));

    // After "OK" the next choice loads a new window, and the version line is written again.
    QTest::mouseClick(about.control<QPushButton>("cmdOK"), Qt::LeftButton);
    QVERIFY(!about.isLoaded());
    // The window's deletion after OK is deferred, so pending deferred deletes are run now, before
    // checking that the old window is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    mnuAbout->trigger();
    QVERIFY(about.isLoaded());
    QCOMPARE(about.control<QLabel>("lblVersion")->text(), QStringLiteral("Version 4.0"));
    // Closing About while the main form is still loaded ends nothing.
    QVERIFY(m_engine->normalEnds.isEmpty());
}

void TestMainWindow::aboutOutlivesTheMainWindow() {
    about::frmAbout& about = m_form->aboutForm();
    m_form->control<QAction>("mnuAbout")->trigger();
    // With About open, closing the main window unloads it without ending the program; the normal
    // end is recorded only when About's OK closes the last window.
    QTest::mouseClick(m_form->control<QPushButton>("cmdClose"), Qt::LeftButton);
    QVERIFY(!m_form->isLoaded());
    QVERIFY(about.isLoaded());
    QVERIFY(m_engine->normalEnds.isEmpty());
    QTest::mouseClick(about.control<QPushButton>("cmdOK"), Qt::LeftButton);
    QCOMPARE(m_engine->normalEnds, QList<int>{EXIT_SUCCESS});
}

void TestMainWindow::dialogsAreDialogsAboveTheMainWindow_data() {
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("mainWindowEnabled");
    QTest::newRow("Help, About") << "mnuAbout"
                                 << "About Quendral Zedi!" << true;
    QTest::newRow("File, Set Next Vacation") << "mnuNextVacation"
                                             << "Next Vacation" << false;
    QTest::newRow("File, Cameras") << "mnuCameras"
                                   << "Cameras" << false;
}

void TestMainWindow::dialogsAreDialogsAboveTheMainWindow() {
    QFETCH(QString, menuItem);
    QFETCH(QString, title);
    QFETCH(bool, mainWindowEnabled);
    m_form->control<QAction>(menuItem)->trigger();
    QWidget* dialog = nullptr;
    // Looks for a visible top-level window with the expected title; if several match, the last one
    // found is kept.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == title)
            dialog = window;
    QVERIFY(dialog);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(dialog);
    QVERIFY(accessible);
    // The Dialog role and a name equal to the title are what a screen reader announces when the
    // window opens.
    QCOMPARE(accessible->role(), QAccessible::Dialog);
    QCOMPARE(accessible->text(QAccessible::Name), title);
    // Transient for the main window, so kept above it; modeless, and no child of it, so it can
    // outlive it.
    QVERIFY(dialog->windowHandle());
    QCOMPARE(dialog->windowHandle()->transientParent(), m_form->window()->windowHandle());
    QVERIFY(!dialog->parentWidget());
    QCOMPARE(dialog->windowModality(), Qt::NonModal);
    // Per the data rows, only About leaves the main window enabled, while Set Next Vacation and
    // Cameras disable it while they are open.
    QCOMPARE(m_form->Enabled(), mainWindowEnabled);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
