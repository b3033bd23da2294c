/*
 * A dialog where the user picks a date, saves it to the vacation store and passes it back to the
 * main window. createWindow builds the dialog, the date picker, the Save and Close buttons and the
 * dialog's own data control. Form_Load, which uses the picker and the control, disables the main
 * window, sets the picker to today and opens the store. Save writes the date through saved(), then
 * refreshes the main window's control and hands it the date. Form_Unload enables the main window
 * again.
 */
#include "frmnextvacation.h"

#include "mainwindowlink.h"
#include "vacationstore.h"

#include "platform/data/datacontrol.h"
#include "platform/error/runtimeerror.h"
#include "platform/forms/controls.h"
#include "platform/forms/engine.h"
#include "platform/forms/messagebox.h"
#include "platform/time/clock.h"

#include <QDateEdit>
#include <QDialog>
#include <QLocale>
#include <QPushButton>

using namespace platform;

namespace vacation {

namespace {

const Twips kClientArea{0, 0, 4290, 2625};
const LabelDesign kLabel1{"Label1",   "Choose date of next vacation", {360, 360, 3735, 375}, {12, true}, {},
                          Align::Left};
const Twips kPicker{1440, 1080, 1335, 315};

// The locale's short date format, with the year always in four digits.
QString pickerDisplayFormat() {
    QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    // The check is needed because replacing inside an existing "yyyy" would give "yyyyyyyy". For
    // example, "M/d/yy" becomes "M/d/yyyy".
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

} // namespace

frmNextVacation::frmNextVacation(Engine& engine, MainWindowLink& mainWindow, const Clock& clock,
                                 QString dataFolder, QString readOnly)
    : Form(engine, QStringLiteral("frmNextVacation")), m_main(mainWindow), m_clock(clock),
      m_dataFolder(std::move(dataFolder)), m_readOnly(std::move(readOnly)) {}

frmNextVacation::~frmNextVacation() = default;

QWidget* frmNextVacation::createWindow() {
    // These hints give a title bar, a system menu and a close button, but no minimize or maximize
    // buttons.
    auto* window = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window->setWindowTitle(QStringLiteral("Next Vacation"));
    window->setFont(makeFont({}));
    // The dialog has a fixed size, so the user cannot resize it.
    window->setFixedSize(kClientArea.toPixels().size());

    createLabel(window, kLabel1);
    DTPicker1 = new QDateEdit(window);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker1->setAccessibleName(QStringLiteral("Date of next vacation"));
    DTPicker1->setGeometry(kPicker.toPixels());
    DTPicker1->setCalendarPopup(true);
    DTPicker1->setDateRange(firstDate(), lastDate());
    DTPicker1->setDisplayFormat(pickerDisplayFormat());
    auto* cmdSave = createButton(window, "cmdSave", QStringLiteral("Save"), {960, 1920, 975, 375});
    auto* cmdClose = createButton(window, "cmdClose", QStringLiteral("Close"), {2280, 1920, 975, 375});
    // Tab goes from Save to Close to the picker, and Save has the focus when the dialog opens.
    setTabOrder({cmdSave, cmdClose, DTPicker1});
    cmdSave->setFocus();
    // This is the dialog's own control, separate from the main window's one. SaveVacationDate
    // writes through it, so Form_Load must open it first.
    adoDate = createVacationDataControl(window);

    connect(cmdSave, &QPushButton::clicked, this, guarded([this] { cmdSave_Click(); }));
    connect(cmdClose, &QPushButton::clicked, this, guarded([this] { cmdClose_Click(); }));
    return window;
}

DateValue frmNextVacation::pickedDate() const {
    return toDateValue(DTPicker1->date());
}

void frmNextVacation::Form_Load() {
    m_main.setMainWindowEnabled(false);
    // The picker starts at today's date, not at the date already saved.
    DTPicker1->setDate(fromDateValue(today(m_clock)).date);
    OpenVacationStore(*adoDate, m_dataFolder);
}

void frmNextVacation::cmdSave_Click() {
    // On failure the user has already been told, and the dialog stays open with its date for
    // another try.
    if (!saved(pickedDate()))
        return;
    // The main window's control is refreshed before the date is handed over, so its rows show the
    // value just written.
    m_main.vacationDataControl().Refresh();
    m_main.setVacationDate(pickedDate());
    engine().msgBox(QStringLiteral("Date Has Been Changed!"), MsgOkOnly, QStringLiteral("Finished"));
}

bool frmNextVacation::saved(DateValue date) {
    // A store that cannot be written now (locked by another program, read-only, gone, on a full disk)
    // may be writable later: the user is told, and the dialog stays as it is for another try. The
    // installed store, shown when the user's folder cannot hold one, is never written.
    if (!m_readOnly.isEmpty()) {
        engine().msgBox(QStringLiteral("The date was not saved: %1.\n\nMake that folder writable and start "
                                       "the program again to keep a date of your own.")
                            .arg(m_readOnly),
                        MsgExclamation, QStringLiteral("Next Vacation"));
        return false;
    }
    // Only RuntimeError is caught here; any other exception leaves this function.
    try {
        SaveVacationDate(*adoDate, date);
        return true;
    } catch (const RuntimeError& error) {
        engine().msgBox(QStringLiteral("The date was not saved.\n\n%1").arg(error.text()), MsgExclamation,
                        QStringLiteral("Next Vacation"));
        return false;
    }
}

void frmNextVacation::cmdClose_Click() {
    Unload();
}

void frmNextVacation::Form_Unload(int& cancel) {
    (void)cancel;
    // This enables the main window that Form_Load disabled. The cancel flag is left untouched.
    m_main.setMainWindowEnabled(true);
}

} // namespace vacation
