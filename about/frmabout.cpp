/*
 * Builds the About dialog and answers its two buttons. createWindow makes a fixed-size dialog from
 * the design tables: the icon, the labels, an etched separator, and "OK" and "System Info..."
 * wired through guarded. Form_Load runs after that and rewrites the version label, so it relies on
 * createWindow having found lblVersion. OK unloads the form. System Info hands over to
 * StartSysInfo, which shows its own message on every failure.
 */
#include "frmabout.h"

#include "platform/forms/app.h"
#include "platform/forms/controls.h"
#include "platform/forms/engine.h"

#include <QDialog>
#include <QPushButton>

using namespace platform;

namespace about {

namespace {

// The dialog's font. The description label reuses it, so that label matches the window's own font.
const FontDesign kWindowFont{8.25, false};

const Twips kClientArea{0, 0, 5730, 3555};

// Each entry becomes one label through createLabel. Form_Load overwrites lblVersion's caption with
// the running version, so only its name, position and font matter here.
const LabelDesign kLabels[] = {
    {"lblTitle", "Quendral Zedi!", {1080, 240, 3885, 480}, {13.5, true}, Qt::black, Align::Left},
    {"lblVersion", "Version 3.0", {1050, 900, 3885, 225}, {9.75, false}, {}, Align::Left},
    {"lblDescription",
     "Live camera stills and the weather of the city of Quendral, with the time left until your next "
     "vacation.",
     {1050, 1485, 3885, 450},
     kWindowFont,
     Qt::black,
     Align::Left,
     true},
};

const QColor kEtchShadow(128, 128, 128);
const QColor kEtchLight(255, 255, 255);

} // namespace

// Only keeps the references and the lookup mode. No control exists until createWindow runs.
frmAbout::frmAbout(Engine& engine, ProgramStart& programStart, Registry& registry, SysInfoLookup lookup)
    : Form(engine, QStringLiteral("frmAbout")), m_programStart(programStart), m_registry(registry),
      m_lookup(lookup) {}

frmAbout::~frmAbout() = default;

QWidget* frmAbout::createWindow() {
    // A fixed dialog border: a title and a close button, no minimise or maximise, no resizing.
    auto* window = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    window->setWindowTitle(QStringLiteral("About Quendral Zedi!"));
    window->setFont(makeFont(kWindowFont));
    window->setFixedSize(kClientArea.toPixels().size());

    QLabel* picIcon = createPictureBox(window, "picIcon", {240, 240, 540, 540}, App::icon(), QSize(32, 32));
    picIcon->setAccessibleName(QStringLiteral("Quendral Zedi icon"));
    for (const LabelDesign& design : kLabels)
        createLabel(window, design);
    // Found by object name, so it must match the "lblVersion" entry of kLabels. Form_Load
    // dereferences it without a check.
    lblVersion = window->findChild<QLabel*>(QStringLiteral("lblVersion"));

    // One etched separator: the grey line one pixel above and to the left of the white one.
    createLine(window, "Line1_1", {90, 2445}, {5654, 2445}, kEtchShadow, 1);
    createLine(window, "Line1_0", {105, 2460}, {5654, 2460}, kEtchLight, 2);

    auto* cmdOK = createButton(window, "cmdOK", QStringLiteral("OK"), {4245, 2625, 1260, 345});
    auto* cmdSysInfo =
        createButton(window, "cmdSysInfo", QStringLiteral("&System Info..."), {4260, 3075, 1245, 345});
    // OK is both the default and the cancel button, so Enter and Escape both end in cmdOK_Click's
    // Unload.
    setDefaultButton(cmdOK);
    setCancelButton(cmdOK);
    setTabOrder({cmdOK, cmdSysInfo});
    cmdOK->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, guarded([this] { cmdOK_Click(); }));
    connect(cmdSysInfo, &QPushButton::clicked, this, guarded([this] { cmdSysInfo_Click(); }));
    return window;
}

// Major and Minor are printed as plain numbers joined by a dot: 3 and 0 give "Version 3.0", while
// 3 and 10 give "Version 3.10".
void frmAbout::Form_Load() {
    lblVersion->setText(QStringLiteral("Version ") + QString::number(App::Major()) + QLatin1Char('.') +
                        QString::number(App::Minor()));
}

void frmAbout::cmdOK_Click() {
    Unload();
}

// StartSysInfo catches every failure and shows the message itself, so nothing more is needed here.
void frmAbout::cmdSysInfo_Click() {
    StartSysInfo();
}

} // namespace about
