#pragma once

#include "platform/form.h"

#include <memory>

class QLabel;
class QMainWindow;
class QPushButton;
class QTimer;

namespace platform {
class PictureControl;
}

namespace camera {
class CameraWall;
}

// The main window: the camera wall, the countdown frame, "Refresh" and "Close", and the menu.
class frmMain : public platform::Form {
    Q_OBJECT
public:
    frmMain();
    ~frmMain() override;

    // The vacation date in use, as a date-time value (days since 30 December 1899).
    double VacationDate = 0;

protected:
    QWidget* createWindow() override;
    void Form_Load() override;

private:
    void cmdClose_Click();
    void mnuExit_Click();

    void RefreshCameras();
    void cmdRefresh_Click();
    void imgLV1_Click();
    void imgLV2_Click();
    void imgLV3_Click();
    void imgLV4_Click();
    void imgWeather_Click();

    QString versionTitle() const;
    void connectCameraWall(QWidget* client);

    QMainWindow* m_window = nullptr;
    QLabel* lblTitle = nullptr;
    QPushButton* cmdClose = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QTimer* Timer1 = nullptr;

    // The camera wall's members and steps; it lives as long as the form.
    std::unique_ptr<camera::CameraWall> m_cameras;
};
