#pragma once

#include "services.h"

#include "about/frmabout.h"
#include "camera/frmcameras.h"
#include "camera/refreshtimer.h"
#include "platform/forms/form.h"
#include "vacation/countdown.h"
#include "vacation/frmnextvacation.h"
#include "vacation/mainwindowlink.h"

#include <memory>

class QLabel;
class QMainWindow;
class QMenu;
class QPushButton;
class QTimer;

namespace platform {
class Adodc;
class PictureControl;
} // namespace platform

namespace camera {
class CameraWall;
}

namespace app {

// The main window: the camera wall, the countdown frame, "Refresh" and "Close", and the menu.
class frmMain : public platform::Form, public vacation::MainWindowLink, public camera::CameraListLink {
    Q_OBJECT
public:
    // refreshTimings: how long the intervals of "Refresh Every" last; tests shorten them.
    explicit frmMain(const Services& services, camera::RefreshTimer::Timings refreshTimings = {});
    ~frmMain() override;

    // The vacation date in use, as a date-time value (days since 30 December 1899).
    double VacationDate = 0;

    // The one About box; it stays loaded when the main window is unloaded.
    about::frmAbout& aboutForm() { return m_frmAbout; }
    // The camera wall of the window.
    camera::CameraWall& cameraWall() { return *m_cameras; }
    // The two dialogs the File menu opens.
    vacation::frmNextVacation& nextVacationForm() { return m_frmNextVacation; }
    camera::frmCameras& camerasForm() { return m_frmCameras; }

    void setVacationDate(platform::DateValue date) override;
    platform::Adodc& vacationDataControl() override;
    void setMainWindowEnabled(bool enabled) override;
    void cameraListSaved(const camera::CameraList& list) override;

protected:
    QWidget* createWindow() override;
    void Form_Load() override;

private:
    void cmdClose_Click();
    void mnuExit_Click();
    void mnuAbout_Click();
    void mnuNextVacation_Click();
    void mnuCameras_Click();
    void mnuRefreshEvery_Click(int seconds);
    void Timer1_Timer();
    void LoadVacationDate();
    void LoadRefreshEvery();

    void RefreshCameras();
    void cmdRefresh_Click();
    void imgLV1_Click();
    void imgLV2_Click();
    void imgLV3_Click();
    void imgLV4_Click();
    void imgWeather_Click();

    QString versionTitle() const;
    void connectCameraWall();
    void addRefreshEveryMenu(QMenu* mnuFile);

    QMainWindow* m_window = nullptr;
    QLabel* lblTitle = nullptr;
    QPushButton* cmdClose = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QTimer* Timer1 = nullptr;

    const Services m_services;
    about::frmAbout m_frmAbout;
    platform::Adodc* adoDate = nullptr;
    vacation::Countdown m_countdown;
    vacation::Countdown::Captions m_countdownCaptions{};
    vacation::frmNextVacation m_frmNextVacation;
    camera::frmCameras m_frmCameras;
    // The camera wall's members and steps; it lives as long as the form.
    std::unique_ptr<camera::CameraWall> m_cameras;
    // Starts the wall's timed refreshes; lives as long as the form.
    std::unique_ptr<camera::RefreshTimer> m_refreshTimer;
};

} // namespace app
