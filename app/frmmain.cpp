/*
 * Builds the main window and routes its events to the parts that do the work. The constructor
 * builds the About, vacation and camera forms, the countdown, the camera wall and a refresh timer
 * over that wall, all from the shared services. createWindow lays out the controls from the design
 * tables, builds the menus, Timer1 and the vacation data control, and connects every signal.
 * Form_Load must come after it, because it uses lblTitle, adoDate and the menu items. Picture
 * clicks and refreshes go to m_cameras, and each Timer1 tick passes VacationDate and the countdown
 * labels to m_countdown. The other forms report back through cameraListSaved, setVacationDate,
 * vacationDataControl and setMainWindowEnabled.
 */
#include "frmmain.h"

#include "camera/camerasources.h"
#include "camera/camerawall.h"

#include "platform/data/datacontrol.h"
#include "platform/forms/app.h"
#include "platform/forms/controls.h"
#include "platform/forms/engine.h"
#include "platform/net/inet.h"
#include "vacation/vacationstore.h"

#include <QActionGroup>
#include <QDir>
#include <QGroupBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

using namespace platform;
using camera::source;

namespace app {

namespace {

const QColor kNavy(0, 0, 128);
const QColor kDarkRed(128, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kBlue(0, 0, 192);

const FontDesign kWindowFont{8.25, false};
const FontDesign kCameraHeading{9.75, true};
const FontDesign kSectionHeading{12, true};
const FontDesign kCountFont{8.25, true};

// Client area of the window, below the menu bar.
const Twips kClientArea{0, 0, 11880, 8310};

// The camera headings and place names come from source(1) to source(4), so the labels follow the
// camera sources. lblMainPicture starts with source 1's place.
const LabelDesign kLabels[] = {
    {"lblTitle", "Quendral Zedi!", {240, 120, 5535, 615}, {24, true}, kNavy, Align::Left},
    {"lblInstructions",
     "Select camera to view in large screen",
     {6600, 240, 4695, 375},
     kSectionHeading,
     {},
     Align::Left},
    {"lblCameraOne", source(1).heading, {410, 1080, 2415, 255}, kCameraHeading, kDarkRed, Align::Centre},
    {"lblCameraTwo", source(2).heading, {3360, 1080, 2415, 255}, kCameraHeading, kDarkRed, Align::Centre},
    {"lblCameraThree", source(3).heading, {6240, 1080, 2415, 255}, kCameraHeading, kDarkRed, Align::Centre},
    {"lblCameraFour", source(4).heading, {9120, 1080, 2415, 255}, kCameraHeading, kDarkRed, Align::Centre},
    {source(1).placeLabel, source(1).place, {405, 3240, 2415, 255}, kWindowFont, {}, Align::Centre},
    {source(2).placeLabel, source(2).place, {3360, 3240, 2415, 255}, kWindowFont, {}, Align::Centre},
    {source(3).placeLabel, source(3).place, {6240, 3240, 2415, 255}, kWindowFont, {}, Align::Centre},
    {source(4).placeLabel, source(4).place, {9120, 3240, 2415, 255}, kWindowFont, {}, Align::Centre},
    {"lblMainPicture", source(1).place, {480, 7920, 5295, 255}, kCameraHeading, {}, Align::Centre},
    {"lblWeather", "Current Quendral Weather", {7125, 3720, 3495, 375}, kSectionHeading, {}, Align::Centre},
};

// The frame's rectangle in the client area. The labels of kFrameLabels are placed relative to it.
const Twips kFrame1{7250, 6000, 3255, 1575};

// Positions inside Frame1.
const LabelDesign kFrameLabels[] = {
    {"lblVacation", "Time To Next Vacation", {240, 240, 2775, 375}, kSectionHeading, kDarkRed, Align::Centre},
    {"lblNextVacation", "August 12, 2003", {780, 630, 1695, 255}, {9, false, "Arial"}, kGreen, Align::Centre},
    {"lblDays", "100", {840, 960, 375, 255}, kCountFont, kBlue, Align::Centre},
    {"lblHours", "100", {1440, 960, 375, 255}, kCountFont, kBlue, Align::Centre},
    {"lblMinutes", "100", {2025, 960, 375, 255}, kCountFont, kBlue, Align::Centre},
    {"lblDays2", "Days", {840, 1200, 375, 255}, kWindowFont, {}, Align::Left},
    {"lblHours2", "Hours", {1410, 1200, 495, 255}, kWindowFont, {}, Align::Left},
    {"lblMinutes2", "Mins", {2040, 1200, 375, 255}, kWindowFont, {}, Align::Left},
};

// Sources 1 to 5 are shown in these, in this order; each camera's control is named for it by its
// heading and place.
const Twips kSourcePictures[] = {
    {390, 1320, 2415, 1815},  {3340, 1320, 2415, 1815}, {6220, 1320, 2415, 1815},
    {9100, 1320, 2415, 1815}, {7800, 4080, 2175, 1695},
};
// The accessible name of a source that has no heading.
const char* const kBannerName = "Current Quendral weather banner";
const PictureDesign kMainPicture{
    "imgMain", {390, 3840, 5415, 3975}, true, false, "Enlarged camera: MGM Grand Hotel/Casino"};

// The choices of File, "Refresh Every": the item's name, caption and seconds (0: Off).
struct RefreshChoice {
    const char* name;
    const char* caption;
    // The timer's interval in seconds; 0 turns refreshing off.
    int seconds;
};
// LoadRefreshEvery compares the saved value with these seconds to decide which item to check.
const RefreshChoice kRefreshChoices[] = {
    {"mnuRefreshOff", "&Off", 0},          {"mnuRefresh1", "&1 Minute", 60},
    {"mnuRefresh5", "&5 Minutes", 300},    {"mnuRefresh15", "1&5 Minutes", 900},
    {"mnuRefresh30", "&30 Minutes", 1800}, {"mnuRefresh60", "&60 Minutes", 3600},
};

// One settings file holds the camera list and the refresh interval, and it is also given to
// frmCameras.
QString settingsFile(const ProgramFolders& folders) {
    return QDir(folders.settings).filePath(QString::fromLatin1(camera::kSettingsFileName));
}

// A source with a null heading gets the banner name; any other gets "heading: place".
QString accessibleNameOf(const camera::CameraSource& shown) {
    if (!shown.heading)
        return QString::fromUtf8(kBannerName);
    return QString::fromUtf8(shown.heading) + QStringLiteral(": ") + QString::fromUtf8(shown.place);
}

} // namespace

// m_refreshTimer is built from *m_cameras, so m_cameras must be declared, and so constructed,
// before it. The timer starts at 0 seconds until LoadRefreshEvery sets the saved interval.
frmMain::frmMain(const Services& services, camera::RefreshTimer::Timings refreshTimings)
    : Form(services.engine, QStringLiteral("frmMain")), m_services(services),
      m_frmAbout(services.engine, services.programStart, services.registry), m_countdown(services.clock),
      m_frmNextVacation(services.engine, *this, services.clock, services.folders.data,
                        services.folders.dataProblem),
      m_frmCameras(services.engine, *this, settingsFile(services.folders)),
      m_cameras(std::make_unique<camera::CameraWall>(*this, services.clock, services.desktop,
                                                     services.folders.pictures, services.folders.captures)),
      m_refreshTimer(std::make_unique<camera::RefreshTimer>(*m_cameras, 0, refreshTimings)) {
    // A timed refresh leaves every picture in sight until its new one is in.
    connect(m_refreshTimer.get(), &camera::RefreshTimer::due, this,
            guarded([this] { m_cameras->refreshQuietly(); }));
}

frmMain::~frmMain() = default;

QWidget* frmMain::createWindow() {
    // Made without a parent; the window is handed back to the caller of createWindow.
    m_window = new QMainWindow;
    m_window->setWindowTitle(QStringLiteral("Quendral Zedi!"));

    auto* client = new QWidget(m_window);
    client->setObjectName(QStringLiteral("client"));
    client->setFont(makeFont(kWindowFont));
    // The client cannot shrink below its design size.
    client->setMinimumSize(kClientArea.toPixels().size());
    m_window->setCentralWidget(client);

    for (const LabelDesign& design : kLabels)
        createLabel(client, design);
    QList<QWidget*> pictures;
    // kSourcePictures has five entries, indexed by number - 1, and the tab order reads pictures[0]
    // to pictures[4]. So SourceCount must be exactly 5.
    for (int number = 1; number <= camera::SourceCount; ++number) {
        const camera::CameraSource& shown = source(number);
        PictureControl* picture =
            createPicture(client, {shown.control, kSourcePictures[number - 1], true, true});
        picture->setAccessibleName(accessibleNameOf(shown));
        pictures << picture;
        // One Inet for each source, owned by the window and named after the source's inetControl.
        auto* inet = new Inet(m_window);
        inet->setObjectName(QString::fromLatin1(shown.inetControl));
    }
    createPicture(client, kMainPicture);
    QGroupBox* frame = createFrame(client, "Frame1", kFrame1);
    frame->setAccessibleName(QStringLiteral("Time To Next Vacation"));
    for (const LabelDesign& design : kFrameLabels)
        createLabel(frame, design);

    // Both buttons are kept as members. connectCameraWall reads cmdRefresh, so it must run after
    // these lines.
    cmdRefresh = createButton(client, "cmdRefresh", QStringLiteral("Refresh"), {9000, 7800, 975, 375});
    cmdClose = createButton(client, "cmdClose", QStringLiteral("Close"), {10560, 7800, 975, 375});
    // The pictures, sources 1 to 5, follow the two buttons.
    setTabOrder({cmdClose, cmdRefresh, pictures[0], pictures[1], pictures[2], pictures[3], pictures[4]});
    // Close has the focus when the window opens.
    cmdClose->setFocus();

    QMenuBar* bar = m_window->menuBar();
    QMenu* mnuFile = addMenu(bar, "mnuFile", QStringLiteral("&File"));
    QAction* mnuNextVacation = addMenuItem(mnuFile, "mnuNextVacation", QStringLiteral("Set Next Vacation"));
    QAction* mnuCameras = addMenuItem(mnuFile, "mnuCameras", QStringLiteral("&Cameras..."));
    addRefreshEveryMenu(mnuFile);
    QAction* mnuExit = addMenuItem(mnuFile, "mnuExit", QStringLiteral("Exit"));
    QMenu* mnuHelp = addMenu(bar, "mnuHelp", QStringLiteral("&Help"));
    QAction* mnuAbout = addMenuItem(mnuHelp, "mnuAbout", QStringLiteral("About"));
    // Only About is connected here; the other items are connected after the timer and labels
    // exist.
    connect(mnuAbout, &QAction::triggered, this, guarded([this] { mnuAbout_Click(); }));

    Timer1 = createTimer(m_window, "Timer1", 1000, true);
    // Found by name in the client; Form_Load writes the version title into it.
    lblTitle = client->findChild<QLabel*>(QStringLiteral("lblTitle"));
    // LoadVacationDate dereferences adoDate, so createWindow must run before Form_Load.
    adoDate = vacation::createVacationDataControl(m_window);
    // In order: the date, the days, the hours and the minutes. Each Timer1 tick passes them to
    // m_countdown.
    m_countdownCaptions = {frame->findChild<QLabel*>(QStringLiteral("lblNextVacation")),
                           frame->findChild<QLabel*>(QStringLiteral("lblDays")),
                           frame->findChild<QLabel*>(QStringLiteral("lblHours")),
                           frame->findChild<QLabel*>(QStringLiteral("lblMinutes"))};

    connect(cmdClose, &QPushButton::clicked, this, guarded([this] { cmdClose_Click(); }));
    connect(mnuExit, &QAction::triggered, this, guarded([this] { mnuExit_Click(); }));
    connect(mnuNextVacation, &QAction::triggered, this, guarded([this] { mnuNextVacation_Click(); }));
    connect(mnuCameras, &QAction::triggered, this, guarded([this] { mnuCameras_Click(); }));
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1_Timer(); }));

    // Runs after every picture exists, since it finds them by name. The names it uses must match
    // the sources' control names, or findChild finds nothing to connect.
    connectCameraWall();

    const QSize clientSize = kClientArea.toPixels().size();
    // The menu bar's hint height is added so the client gets its full design height below the bar.
    m_window->resize(clientSize.width(), clientSize.height() + bar->sizeHint().height());
    return m_window;
}

// The submenu and its action share the object name "mnuRefreshEvery". A QActionGroup is exclusive
// by default, so checking one item unchecks the others.
void frmMain::addRefreshEveryMenu(QMenu* mnuFile) {
    QMenu* mnuRefreshEvery = mnuFile->addMenu(QStringLiteral("Refresh &Every"));
    mnuRefreshEvery->setObjectName(QStringLiteral("mnuRefreshEvery"));
    mnuRefreshEvery->menuAction()->setObjectName(QStringLiteral("mnuRefreshEvery"));
    auto* choices = new QActionGroup(mnuRefreshEvery);
    for (const RefreshChoice& choice : kRefreshChoices) {
        QAction* item = addMenuItem(mnuRefreshEvery, choice.name, QString::fromUtf8(choice.caption));
        item->setCheckable(true);
        choices->addAction(item);
        // Each item captures its own seconds, so the handler needs no lookup.
        connect(item, &QAction::triggered, this,
                guarded([this, seconds = choice.seconds] { mnuRefreshEvery_Click(seconds); }));
    }
}

void frmMain::connectCameraWall() {
    // A generic lambda that accepts any handler and connects it to the named picture's clicked
    // signal through guarded.
    const auto clicked = [this](const char* name, auto handler) {
        connect(m_window->findChild<PictureControl*>(QString::fromLatin1(name)), &PictureControl::clicked,
                this, guarded(handler));
    };
    connect(cmdRefresh, &QPushButton::clicked, this, guarded([this] { cmdRefresh_Click(); }));
    clicked("imgLV1", [this] { imgLV1_Click(); });
    clicked("imgLV2", [this] { imgLV2_Click(); });
    clicked("imgLV3", [this] { imgLV3_Click(); });
    clicked("imgLV4", [this] { imgLV4_Click(); });
    clicked("imgWeather", [this] { imgWeather_Click(); });
}

// The title text followed by Major and Minor with a dot, for example "... 3.0".
QString frmMain::versionTitle() const {
    return QStringLiteral("Quendral Zedi! ") + QString::number(App::Major()) + QLatin1Char('.') +
           QString::number(App::Minor());
}

// The vacation date and the refresh interval are loaded before Show, and the camera list is set
// before the first RefreshCameras.
void frmMain::Form_Load() {
    setCaption(versionTitle());
    lblTitle->setText(versionTitle());
    LoadVacationDate();
    m_cameras->setCameraList(camera::readCameraList(settingsFile(m_services.folders)));
    LoadRefreshEvery();
    // The window is shown as soon as there is a date to count down to; the first pictures come into it.
    Show();
    RefreshCameras();
    // The problem with the data folder is reported only after the window is shown and the first
    // refresh has started.
    if (const QString& problem = m_services.folders.dataProblem; !problem.isEmpty())
        engine().msgBox(
            QStringLiteral("Your vacation date cannot be kept: %1.\n\nThe installed date is "
                           "shown, and a new one cannot be saved until that folder can be written.")
                .arg(problem),
            MsgExclamation);
}

// Close and File, Exit both end in Unload.
void frmMain::cmdClose_Click() {
    Unload();
}

void frmMain::mnuExit_Click() {
    Unload();
}

// Each subordinate form is shown with this form passed to Show.
void frmMain::mnuAbout_Click() {
    m_frmAbout.Show(this);
}

void frmMain::mnuNextVacation_Click() {
    m_frmNextVacation.Show(this);
}

void frmMain::mnuCameras_Click() {
    m_frmCameras.Show(this);
}

// The timer changes before the write, so a failed save still leaves the new interval in use.
void frmMain::mnuRefreshEvery_Click(int seconds) {
    // The choice holds for this run even when it cannot be kept for the next.
    m_refreshTimer->setEvery(seconds);
    if (const QString problem = camera::writeRefreshEvery(settingsFile(m_services.folders), seconds);
        !problem.isEmpty())
        engine().msgBox(QStringLiteral("The refresh interval was not saved; it holds until the program ends."
                                       "\n\n%1")
                            .arg(problem),
                        MsgExclamation, QStringLiteral("Refresh Every"));
}

// For example, 300 checks mnuRefresh5, while 120 checks no item but still sets the timer to 120
// seconds.
void frmMain::LoadRefreshEvery() {
    // A value of the file that is not one of the menu's choices checks none of them, and is used.
    const int seconds = camera::readRefreshEvery(settingsFile(m_services.folders));
    for (const RefreshChoice& choice : kRefreshChoices)
        if (choice.seconds == seconds)
            control<QAction>(QString::fromLatin1(choice.name))->setChecked(true);
    m_refreshTimer->setEvery(seconds);
}

// The saved list replaces the wall's list at once, and every picture is fetched again.
void frmMain::cameraListSaved(const camera::CameraList& list) {
    m_cameras->setCameraList(list);
    RefreshCameras();
}

// The countdown is worked out again on each tick from VacationDate.
void frmMain::Timer1_Timer() {
    m_countdown.Timer1_Timer(VacationDate, m_countdownCaptions);
}

// Reads through adoDate and the data folder; the result replaces VacationDate.
void frmMain::LoadVacationDate() {
    VacationDate = vacation::LoadVacationDate(*adoDate, m_services.folders.data);
}

// Only stores the date; the labels show it at the next Timer1 tick.
void frmMain::setVacationDate(DateValue date) {
    VacationDate = date;
}

// Dereferences adoDate, which exists only after createWindow.
Adodc& frmMain::vacationDataControl() {
    return *adoDate;
}

void frmMain::setMainWindowEnabled(bool enabled) {
    setEnabled(enabled);
}
// Used by Form_Load, Refresh and cameraListSaved. A timed refresh calls refreshQuietly instead.
void frmMain::RefreshCameras() {
    m_cameras->RefreshCameras();
}

void frmMain::cmdRefresh_Click() {
    RefreshCameras();
}

// The numbers 1 to 4 match source(1) to source(4), whose pictures are imgLV1 to imgLV4.
void frmMain::imgLV1_Click() {
    m_cameras->selectCamera(1);
}

void frmMain::imgLV2_Click() {
    m_cameras->selectCamera(2);
}

void frmMain::imgLV3_Click() {
    m_cameras->selectCamera(3);
}

void frmMain::imgLV4_Click() {
    m_cameras->selectCamera(4);
}

// The weather picture has its own handler in place of a camera number.
void frmMain::imgWeather_Click() {
    m_cameras->imgWeather_Click();
}

} // namespace app
