#pragma once

#include "cameralist.h"

#include "platform/forms/form.h"

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class Engine;
class Inet;
class PictureControl;
} // namespace platform

namespace camera {

// What the Cameras dialog needs of the main window.
class CameraListLink {
public:
    virtual ~CameraListLink() = default;
    // The list has been saved: the main window takes it and fetches the pictures again.
    virtual void cameraListSaved(const CameraList& list) = 0;
    virtual void setMainWindowEnabled(bool enabled) = 0;
};

// The "Cameras" dialog: the place and address of each camera, the banner's and the forecast page's
// addresses, each with a Test that fetches it once. OK writes the settings file and refreshes the
// wall; Cancel changes nothing. While it is loaded the main window is disabled.
//
// A password is never shown: an address's password is kept in a password field of its own.
class frmCameras : public platform::Form {
    Q_OBJECT
public:
    frmCameras(platform::Engine& engine, CameraListLink& mainWindow, QString settingsFile);
    ~frmCameras() override;

protected:
    QWidget* createWindow() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

private:
    // One source's fields: 1 to 4 the cameras, 5 the banner, 6 the forecast page.
    struct Row {
        QLineEdit* place = nullptr; // cameras only
        QLineEdit* address = nullptr;
        QLineEdit* password = nullptr;
        QPushButton* test = nullptr;
        QLabel* fault = nullptr;
        platform::Inet* inet = nullptr;
    };

    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdRestore_Click();
    void cmdTest_Click(int number);
    void testEnded(int number);

    void fill(const CameraList& list);
    // The address a row stands for, its password put back in.
    QString enteredAddress(int number) const;
    CameraList enteredList() const;
    // Shows, next to each address, why it cannot be used; true when every one can.
    bool addressesUsable();
    void showFault(int number, const QString& fault);
    // A password written into the address goes into the password field, where it is not shown.
    void movePassword(int number);
    void showTestResult(const QString& text);

    Row& row(int number) { return m_rows.at(std::size_t(number - 1)); }
    const Row& row(int number) const { return m_rows.at(std::size_t(number - 1)); }

    CameraListLink& m_main;
    const QString m_settingsFile;
    CameraList m_read; // as the file was read when the dialog was loaded
    std::array<Row, ForecastNumber> m_rows{};
    QLabel* lblFileProblem = nullptr;
    platform::PictureControl* picTest = nullptr;
    QLabel* lblTestResult = nullptr;
};

} // namespace camera
