#pragma once

#include "about/frmabout.h"
#include "platform/form.h"
#include "vacation/countdown.h"
#include "vacation/frmnextvacation.h"
#include "vacation/mainwindowlink.h"

class QLabel;
class QMainWindow;
class QPushButton;
class QTimer;

namespace platform {
class Adodc;
class PictureControl;
}

// The main window: the camera wall, the countdown frame, "Refresh" and "Close", and the menu.
class frmMain : public platform::Form, public vacation::MainWindowLink {
    Q_OBJECT
public:
    frmMain();
    ~frmMain() override;

    // The vacation date in use, as a date-time value (days since 30 December 1899).
    double VacationDate = 0;

    // The one About box; it stays loaded when the main window is unloaded.
    frmAbout& aboutForm() { return m_frmAbout; }

    void setVacationDate(platform::DateValue date) override;
    platform::Adodc& vacationDataControl() override;
    void setMainWindowEnabled(bool enabled) override;

protected:
    QWidget* createWindow() override;
    void Form_Load() override;

private:
    void cmdClose_Click();
    void mnuExit_Click();
    void mnuAbout_Click();
    void mnuNextVacation_Click();
    void Timer1_Timer();
    void LoadVacationDate();

    QString versionTitle() const;

    QMainWindow* m_window = nullptr;
    QLabel* lblTitle = nullptr;
    QPushButton* cmdClose = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QTimer* Timer1 = nullptr;

    frmAbout m_frmAbout;
    platform::Adodc* adoDate = nullptr;
    vacation::Countdown m_countdown;
    vacation::Countdown::Captions m_countdownCaptions{};
    vacation::frmNextVacation m_frmNextVacation{*this};
};
