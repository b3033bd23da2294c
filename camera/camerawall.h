#pragma once

#include <QByteArray>
#include <QString>

#include <array>

class QLabel;

namespace platform {
class Form;
class Inet;
class PictureControl;
} // namespace platform

namespace camera {

// The controls of the main window that the camera wall drives.
struct CameraControls {
    platform::PictureControl* imgLV1 = nullptr;
    platform::PictureControl* imgLV2 = nullptr;
    platform::PictureControl* imgLV3 = nullptr;
    platform::PictureControl* imgLV4 = nullptr;
    platform::PictureControl* imgMain = nullptr;
    platform::PictureControl* imgWeather = nullptr;
    QLabel* lblMainPicture = nullptr;
    platform::Inet* inetLV1 = nullptr;
    platform::Inet* inetLV2 = nullptr;
    platform::Inet* inetLV3 = nullptr;
    platform::Inet* inetLV4 = nullptr;
    platform::Inet* inetWeather = nullptr;
};

// The camera wall of the main window: five pictures fetched over HTTP, each kept as a capture file
// in the program folder and shown from it; the enlarged camera chosen by its thumbnail; the
// weather banner opening the forecast page.
//
// A source that fails (transfer error, an HTTP status other than 2xx, a body that is no picture,
// a capture file that cannot be written) never ends the program and never replaces a good
// capture file: its control shows the last good picture marked as not current since the file's
// time, or a "camera unavailable" picture when there is none, with the failure in the tooltip.
class CameraWall {
public:
    explicit CameraWall(const platform::Form& owner);

    void setControls(const CameraControls& controls) { m_controls = controls; }

    // Placeholders in all six controls, hourglass, one event pump, five downloads in turn, five
    // capture files written, six fresh loads from the capture files, default pointer. A missing
    // or undecodable placeholder is an installation fault and throws.
    void RefreshCameras();

    void imgLV1_Click();
    void imgLV2_Click();
    void imgLV3_Click();
    void imgLV4_Click();
    void imgWeather_Click();

    // Why source 1..5 failed in the last cycle that fetched it; empty when it did not.
    QString failure(int source) const { return m_failures.at(source - 1); }

    QString ProgramFolder;
    QByteArray ImageData1, ImageData2, ImageData3, ImageData4, ImageData5;
    QString ImageURL1, ImageURL2, ImageURL3, ImageURL4, ImageURL5;
    QString CaptureFile1, CaptureFile2, CaptureFile3, CaptureFile4, CaptureFile5;
    QString WorkingPicture;
    QString ForecastURL;

private:
    void showPlaceholders();
    void setCapturePaths();
    void downloadAll();
    void writeAll();
    void showAll();
    void selectCamera(int source);
    void showCapture(int source, platform::PictureControl* control);

    const platform::Form& m_owner;
    CameraControls m_controls;
    std::array<QString, 5> m_failures;
    int m_cyclesRunning = 0;
};

} // namespace camera
