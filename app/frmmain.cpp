#include "frmmain.h"

#include "camera/camerawall.h"

#include "platform/app.h"
#include "platform/controls.h"
#include "platform/datacontrol.h"
#include "platform/engine.h"
#include "platform/inet.h"
#include "vacation/vacationstore.h"

#include <QGroupBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

using namespace platform;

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

const LabelDesign kLabels[] = {
    {"lblTitle", "Quendral Zedi!", {240, 120, 5535, 615}, {24, true}, kNavy, Align::Left},
    {"lblInstructions", "Select camera to view in large screen", {6600, 240, 4695, 375}, kSectionHeading, {}, Align::Left},
    {"lblCameraOne", "Camera ONE", {410, 1080, 2415, 255}, kCameraHeading, kDarkRed, Align::Centre},
    {"lblCameraTwo", "Camera TWO", {3360, 1080, 2415, 255}, kCameraHeading, kDarkRed, Align::Centre},
    {"lblCameraThree", "Camera THREE", {6240, 1080, 2415, 255}, kCameraHeading, kDarkRed, Align::Centre},
    {"lblCameraFour", "Camera FOUR", {9120, 1080, 2415, 255}, kCameraHeading, kDarkRed, Align::Centre},
    {"lblMGM", "MGM Grand Hotel/Casino", {405, 3240, 2415, 255}, kWindowFont, {}, Align::Centre},
    {"lblStratosphere", "Stratosphere Hotel/Casino", {3360, 3240, 2415, 255}, kWindowFont, {}, Align::Centre},
    {"lblRainbowCurve", "Rainbow Curve", {6240, 3240, 2415, 255}, kWindowFont, {}, Align::Centre},
    {"lblParis", "Paris Hotel/Casino", {9120, 3240, 2415, 255}, kWindowFont, {}, Align::Centre},
    {"lblMainPicture", "MGM Grand Hotel/Casino", {480, 7920, 5295, 255}, kCameraHeading, {}, Align::Centre},
    {"lblWeather", "Current Quendral Weather", {7125, 3720, 3495, 375}, kSectionHeading, {}, Align::Centre},
};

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

const PictureDesign kPictures[] = {
    {"imgLV1", {390, 1320, 2415, 1815}, true, true, "Camera ONE: MGM Grand Hotel/Casino"},
    {"imgLV2", {3340, 1320, 2415, 1815}, true, true, "Camera TWO: Stratosphere Hotel/Casino"},
    {"imgLV3", {6220, 1320, 2415, 1815}, true, true, "Camera THREE: Rainbow Curve"},
    {"imgLV4", {9100, 1320, 2415, 1815}, true, true, "Camera FOUR: Paris Hotel/Casino"},
    {"imgMain", {390, 3840, 5415, 3975}, true, false, "Enlarged camera"},
    {"imgWeather", {7800, 4080, 2175, 1695}, true, true, "Current Quendral weather banner"},
};

} // namespace

frmMain::frmMain()
    : Form(QStringLiteral("frmMain")), m_cameras(std::make_unique<camera::CameraWall>(*this)) {}

frmMain::~frmMain() = default;

QWidget* frmMain::createWindow() {
    m_window = new QMainWindow;
    m_window->setWindowTitle(QStringLiteral("Quendral Zedi!"));

    auto* client = new QWidget(m_window);
    client->setObjectName(QStringLiteral("client"));
    client->setFont(makeFont(kWindowFont));
    client->setMinimumSize(kClientArea.toPixels().size());
    m_window->setCentralWidget(client);

    for (const LabelDesign& design : kLabels)
        createLabel(client, design);
    for (const PictureDesign& design : kPictures)
        createPicture(client, design);
    QGroupBox* frame = createFrame(client, "Frame1", kFrame1);
    for (const LabelDesign& design : kFrameLabels)
        createLabel(frame, design);

    cmdRefresh = createButton(client, "cmdRefresh", QStringLiteral("Refresh"), {9000, 7800, 975, 375});
    cmdClose = createButton(client, "cmdClose", QStringLiteral("Close"), {10560, 7800, 975, 375});
    setTabOrder({cmdClose, cmdRefresh});
    cmdClose->setFocus();

    QMenuBar* bar = m_window->menuBar();
    QMenu* mnuFile = addMenu(bar, "mnuFile", QStringLiteral("&File"));
    QAction* mnuNextVacation = addMenuItem(mnuFile, "mnuNextVacation", QStringLiteral("Set Next Vacation"));
    QAction* mnuExit = addMenuItem(mnuFile, "mnuExit", QStringLiteral("Exit"));
    QMenu* mnuHelp = addMenu(bar, "mnuHelp", QStringLiteral("&Help"));
    QAction* mnuAbout = addMenuItem(mnuHelp, "mnuAbout", QStringLiteral("About"));
    connect(mnuAbout, &QAction::triggered, this, guarded([this] { mnuAbout_Click(); }));

    Timer1 = createTimer(m_window, "Timer1", 1000, true);
    lblTitle = client->findChild<QLabel*>(QStringLiteral("lblTitle"));
    adoDate = vacation::createVacationDataControl(m_window);
    m_countdownCaptions = {frame->findChild<QLabel*>(QStringLiteral("lblNextVacation")),
                           frame->findChild<QLabel*>(QStringLiteral("lblDays")),
                           frame->findChild<QLabel*>(QStringLiteral("lblHours")),
                           frame->findChild<QLabel*>(QStringLiteral("lblMinutes"))};

    connect(cmdClose, &QPushButton::clicked, this, guarded([this] { cmdClose_Click(); }));
    connect(mnuExit, &QAction::triggered, this, guarded([this] { mnuExit_Click(); }));
    connect(mnuNextVacation, &QAction::triggered, this, guarded([this] { mnuNextVacation_Click(); }));
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1_Timer(); }));

    connectCameraWall(client);

    const QSize clientSize = kClientArea.toPixels().size();
    m_window->resize(clientSize.width(), clientSize.height() + bar->sizeHint().height());
    return m_window;
}

void frmMain::connectCameraWall(QWidget* client) {
    const auto picture = [client](const char* name) {
        return client->findChild<PictureControl*>(QString::fromLatin1(name));
    };
    const auto inet = [this](const char* name) {
        auto* control = new Inet(m_window);
        control->setObjectName(QString::fromLatin1(name));
        return control;
    };
    camera::CameraControls controls;
    controls.imgLV1 = picture("imgLV1");
    controls.imgLV2 = picture("imgLV2");
    controls.imgLV3 = picture("imgLV3");
    controls.imgLV4 = picture("imgLV4");
    controls.imgMain = picture("imgMain");
    controls.imgWeather = picture("imgWeather");
    controls.lblMainPicture = client->findChild<QLabel*>(QStringLiteral("lblMainPicture"));
    controls.inetLV1 = inet("inetLV1");
    controls.inetLV2 = inet("inetLV2");
    controls.inetLV3 = inet("inetLV3");
    controls.inetLV4 = inet("inetLV4");
    controls.inetWeather = inet("inetWeather");
    m_cameras->setControls(controls);

    connect(cmdRefresh, &QPushButton::clicked, this, guarded([this] { cmdRefresh_Click(); }));
    connect(controls.imgLV1, &PictureControl::clicked, this, guarded([this] { imgLV1_Click(); }));
    connect(controls.imgLV2, &PictureControl::clicked, this, guarded([this] { imgLV2_Click(); }));
    connect(controls.imgLV3, &PictureControl::clicked, this, guarded([this] { imgLV3_Click(); }));
    connect(controls.imgLV4, &PictureControl::clicked, this, guarded([this] { imgLV4_Click(); }));
    connect(controls.imgWeather, &PictureControl::clicked, this, guarded([this] { imgWeather_Click(); }));
}

QString frmMain::versionTitle() const {
    return QStringLiteral("Quendral Zedi! ") + QString::number(App::Major()) + QLatin1Char('.') +
           QString::number(App::Minor());
}

void frmMain::Form_Load() {
    setCaption(versionTitle());
    lblTitle->setText(versionTitle());
    LoadVacationDate();
    RefreshCameras();
}

void frmMain::cmdClose_Click() { Unload(); }

void frmMain::mnuExit_Click() { Unload(); }

void frmMain::mnuAbout_Click() { m_frmAbout.Show(); }

void frmMain::mnuNextVacation_Click() { m_frmNextVacation.Show(); }

void frmMain::Timer1_Timer() { m_countdown.Timer1_Timer(VacationDate, m_countdownCaptions); }

void frmMain::LoadVacationDate() { VacationDate = vacation::LoadVacationDate(*adoDate); }

void frmMain::setVacationDate(DateValue date) { VacationDate = date; }

Adodc& frmMain::vacationDataControl() { return *adoDate; }

void frmMain::setMainWindowEnabled(bool enabled) { setEnabled(enabled); }
void frmMain::RefreshCameras() { m_cameras->RefreshCameras(); }

void frmMain::cmdRefresh_Click() { RefreshCameras(); }

void frmMain::imgLV1_Click() { m_cameras->imgLV1_Click(); }

void frmMain::imgLV2_Click() { m_cameras->imgLV2_Click(); }

void frmMain::imgLV3_Click() { m_cameras->imgLV3_Click(); }

void frmMain::imgLV4_Click() { m_cameras->imgLV4_Click(); }

void frmMain::imgWeather_Click() { m_cameras->imgWeather_Click(); }
