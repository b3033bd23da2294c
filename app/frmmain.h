#pragma once

#include "about/frmabout.h"
#include "platform/form.h"

class QLabel;
class QMainWindow;
class QPushButton;
class QTimer;

namespace platform {
class PictureControl;
}

// The main window: the camera wall, the countdown frame, "Refresh" and "Close", and the menu.
class frmMain : public platform::Form {
    Q_OBJECT
public:
    frmMain();
    ~frmMain() override;

    // The vacation date in use, as a date-time value (days since 30 December 1899).
    double VacationDate = 0;

    // The one About box; it stays loaded when the main window is unloaded.
    frmAbout& aboutForm() { return m_frmAbout; }

protected:
    QWidget* createWindow() override;
    void Form_Load() override;

private:
    void cmdClose_Click();
    void mnuExit_Click();
    void mnuAbout_Click();

    QString versionTitle() const;

    QMainWindow* m_window = nullptr;
    QLabel* lblTitle = nullptr;
    QPushButton* cmdClose = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QTimer* Timer1 = nullptr;

    frmAbout m_frmAbout;
};
