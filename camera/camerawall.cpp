#include "camerawall.h"

#include "picturemarks.h"

#include "platform/app.h"
#include "platform/controls.h"
#include "platform/form.h"
#include "platform/inet.h"
#include "platform/runtimeerror.h"
#include "platform/screen.h"
#include "platform/shell.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QSaveFile>

using namespace platform;

namespace camera {

namespace {

struct Source {
    const char* url;
    QString CameraWall::*imageURL;
    QByteArray CameraWall::*imageData;
    QString CameraWall::*captureFile;
    const char* captureName;
    Inet* CameraControls::*inet;
    PictureControl* CameraControls::*shownIn;
    const char* place;       // caption of lblMainPicture when the camera is enlarged
    const char* unavailable; // drawn when there is no usable picture
};

const std::array<Source, 5> kSources = {{
    {"http://cams.quendral.example/ec_metros/nevada/quendral/mgm.jpg", &CameraWall::ImageURL1,
     &CameraWall::ImageData1, &CameraWall::CaptureFile1, "capture1.gif", &CameraControls::inetLV1,
     &CameraControls::imgLV1, "MGM Grand Hotel/Casino", "Camera ONE unavailable"},
    {"http://198.51.100.23/strato/strato.jpg", &CameraWall::ImageURL2, &CameraWall::ImageData2,
     &CameraWall::CaptureFile2, "capture2.gif", &CameraControls::inetLV2, &CameraControls::imgLV2,
     "Stratosphere Hotel/Casino", "Camera TWO unavailable"},
    {"http://198.51.100.23/sunset/sunset.jpg", &CameraWall::ImageURL3, &CameraWall::ImageData3,
     &CameraWall::CaptureFile3, "capture3.gif", &CameraControls::inetLV3, &CameraControls::imgLV3,
     "Rainbow Curve", "Camera THREE unavailable"},
    {"http://cams.quendral.example/ec_metros/nevada/quendral/paris.jpg", &CameraWall::ImageURL4,
     &CameraWall::ImageData4, &CameraWall::CaptureFile4, "capture4.gif", &CameraControls::inetLV4,
     &CameraControls::imgLV4, "Paris Hotel/Casino", "Camera FOUR unavailable"},
    {"http://banner.quendral-weather.example/banner/infobox/US/NV/Quendral.gif", &CameraWall::ImageURL5,
     &CameraWall::ImageData5, &CameraWall::CaptureFile5, "capture5.gif", &CameraControls::inetWeather,
     &CameraControls::imgWeather, nullptr, "Weather unavailable"},
}};

const char* const kForecastURL = "http://www.quendral-weather.example/weather/local/USNV0049"
                                 "?x=20&lswe=Quendral%2C+NV&lswa=WeatherLocalUndeclared&whatprefs=&y=12";

const Source& source(int number) {
    return kSources.at(std::size_t(number - 1));
}

QString withOneTrailingSeparator(const QString& folder) {
    const QChar separator = QDir::separator();
    return folder.endsWith(separator) ? folder : folder + separator;
}

// A picture cut short still decodes, its missing part filled in grey, so the decoder alone cannot
// tell; a complete JPEG ends with its end-of-image marker and a complete GIF with its trailer.
// Padding after the end is allowed.
bool endsWithItsTrailer(const QByteArray& body, const QByteArray& format) {
    QByteArrayView data(body);
    while (!data.isEmpty() && (data.back() == '\0' || data.back() == '\r' || data.back() == '\n'))
        data.chop(1);
    if (format == "jpeg")
        return data.endsWith("\xFF\xD9");
    if (format == "gif")
        return data.endsWith(';');
    return true;
}

// Decodes the body as the picture decoder would decode the file, format taken from the content.
// A JPEG is decoded at an eighth of its size: every byte of it is still read and checked, at a
// fraction of the cost of building the full picture, which the fresh load from the file does.
QString pictureProblem(const QByteArray& body) {
    QBuffer buffer;
    buffer.setData(body);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format == "jpeg" && reader.size().isValid())
        reader.setScaledSize((reader.size() / 8).expandedTo(QSize(1, 1)));
    if (reader.read().isNull())
        return reader.errorString();
    if (!endsWithItsTrailer(body, format))
        return QStringLiteral("the picture is cut short");
    return {};
}

// The hourglass stays up while any cycle runs, a cycle started from the event pump of another
// included; it goes back to the default pointer when the outermost one ends, however it ends.
class HourglassWhileRunning {
public:
    explicit HourglassWhileRunning(int& running) : m_running(running) { ++m_running; }
    ~HourglassWhileRunning() {
        if (--m_running == 0)
            Screen::setMousePointer(PointerDefault);
    }
    Q_DISABLE_COPY_MOVE(HourglassWhileRunning)

private:
    int& m_running;
};

} // namespace

CameraWall::CameraWall(const Form& owner) : m_owner(owner) {}

void CameraWall::RefreshCameras() {
    HourglassWhileRunning pointer(m_cyclesRunning);
    ProgramFolder = withOneTrailingSeparator(App::Path());
    WorkingPicture = ProgramFolder + QStringLiteral("working.jpg");
    showPlaceholders();
    Screen::setMousePointer(PointerHourglass);
    const QWidget* window = m_owner.window();
    DoEvents();
    // "Close" may have run in the pump: with the window gone, nothing is left to fetch for.
    if (m_owner.window() != window)
        return;
    setCapturePaths();
    downloadAll();
    writeAll();
    showAll();
    m_controls.lblMainPicture->setText(QString::fromUtf8(source(1).place));
}

void CameraWall::showPlaceholders() {
    // One load from disk per cycle; the controls share the decoded picture, which none of them changes.
    const QImage placeholder = LoadPicture(WorkingPicture);
    for (PictureControl* control : {m_controls.imgLV1, m_controls.imgLV2, m_controls.imgLV3,
                                    m_controls.imgLV4, m_controls.imgMain, m_controls.imgWeather})
        control->setPicture(placeholder);
}

void CameraWall::setCapturePaths() {
    for (const Source& row : kSources)
        this->*row.captureFile = ProgramFolder + QLatin1String(row.captureName);
}

void CameraWall::downloadAll() {
    for (std::size_t i = 0; i < kSources.size(); ++i) {
        const Source& row = kSources[i];
        this->*row.imageURL = QString::fromLatin1(row.url);
        Inet* inet = m_controls.*row.inet;
        try {
            this->*row.imageData = inet->OpenURL(this->*row.imageURL, icByteArray);
            const int status = inet->ResponseCode();
            m_failures[i] =
                status >= 200 && status < 300
                    ? QString()
                    : QStringLiteral("%1 answered HTTP status %2").arg(this->*row.imageURL).arg(status);
        } catch (const RuntimeError& error) {
            (this->*row.imageData).clear();
            m_failures[i] = error.text();
        }
    }
}

void CameraWall::writeAll() {
    for (std::size_t i = 0; i < kSources.size(); ++i) {
        const Source& row = kSources[i];
        if (!m_failures[i].isEmpty())
            continue;
        const QByteArray& body = this->*row.imageData;
        if (const QString problem = pictureProblem(body); !problem.isNull()) {
            m_failures[i] = QStringLiteral("%1 sent no picture (%2)").arg(this->*row.imageURL, problem);
            continue;
        }
        QSaveFile file(this->*row.captureFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit())
            m_failures[i] =
                QStringLiteral("Cannot write %1: %2").arg(this->*row.captureFile, file.errorString());
    }
}

void CameraWall::showAll() {
    for (int number = 1; number <= 5; ++number)
        showCapture(number, m_controls.*source(number).shownIn);
    showCapture(1, m_controls.imgMain);
}

void CameraWall::showCapture(int number, PictureControl* control) {
    const Source& row = source(number);
    const QString& path = this->*row.captureFile;
    const QString& failure = m_failures.at(std::size_t(number - 1));
    const qreal ratio = control->devicePixelRatioF();
    const QSize size = control->contentsRect().size();
    QString note;
    try {
        const QImage picture = LoadPicture(path);
        if (failure.isEmpty()) {
            control->setPicture(picture);
        } else {
            const QDateTime since = QFileInfo(path).lastModified();
            control->setPicture(markedNotCurrent(picture, size, ratio, since, QDateTime::currentDateTime()));
            note = QStringLiteral("Not current, %1: %2")
                       .arg(sinceText(since, QDateTime::currentDateTime()), failure);
        }
    } catch (const RuntimeError& error) {
        control->setPicture(unavailablePicture(size, ratio, QString::fromUtf8(row.unavailable)));
        note = failure.isEmpty() ? error.text() : failure;
    }
    control->setToolTip(note);
    control->setAccessibleDescription(note);
}

void CameraWall::selectCamera(int number) {
    showCapture(number, m_controls.imgMain);
    m_controls.lblMainPicture->setText(QString::fromUtf8(source(number).place));
}

void CameraWall::imgLV1_Click() {
    selectCamera(1);
}
void CameraWall::imgLV2_Click() {
    selectCamera(2);
}
void CameraWall::imgLV3_Click() {
    selectCamera(3);
}
void CameraWall::imgLV4_Click() {
    selectCamera(4);
}

void CameraWall::imgWeather_Click() {
    ForecastURL = QString::fromLatin1(kForecastURL);
    const quintptr hwnd = m_owner.hWnd();
    Shell::instance().ShellExecute(hwnd, QStringLiteral("open"), ForecastURL, QString(), QString(), SW_SHOW);
}

} // namespace camera
