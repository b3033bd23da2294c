#include "camerawall.h"

#include "picturemarks.h"

#include "camerasources.h"

#include "platform/error/runtimeerror.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"
#include "platform/forms/screen.h"
#include "platform/net/inet.h"
#include "platform/system/desktop.h"
#include "platform/time/clock.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QSaveFile>

using namespace platform;

namespace camera {

namespace {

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

CameraWall::CameraWall(const Form& owner, const Clock& clock, Desktop& desktop, QString programFolder)
    : m_owner(owner), m_clock(clock), m_desktop(desktop), m_programFolder(std::move(programFolder)) {}

PictureControl* CameraWall::picture(const char* name) const {
    return m_owner.control<PictureControl>(QString::fromLatin1(name));
}

PictureControl* CameraWall::shownIn(int number) const {
    return picture(source(number).control);
}

Inet* CameraWall::inet(int number) const {
    return m_owner.control<Inet>(QString::fromLatin1(source(number).inetControl));
}

QLabel* CameraWall::lblMainPicture() const {
    return m_owner.control<QLabel>(QStringLiteral("lblMainPicture"));
}

void CameraWall::RefreshCameras() {
    HourglassWhileRunning pointer(m_cyclesRunning);
    ProgramFolder = withOneTrailingSeparator(m_programFolder);
    WorkingPicture = ProgramFolder + QStringLiteral("working.jpg");
    showPlaceholders();
    Screen::setMousePointer(PointerHourglass);
    const QWidget* window = m_owner.window();
    doEvents();
    // "Close" may have run in the pump: with the window gone, nothing is left to fetch for.
    if (m_owner.window() != window)
        return;
    setCapturePaths();
    downloadAll();
    writeAll();
    showAll();
    lblMainPicture()->setText(QString::fromUtf8(source(1).place));
}

void CameraWall::showPlaceholders() {
    // One load from disk per cycle; the controls share the decoded picture, which none of them changes.
    const QImage placeholder = LoadPicture(WorkingPicture);
    for (int number = 1; number <= SourceCount; ++number)
        shownIn(number)->setPicture(placeholder);
    picture("imgMain")->setPicture(placeholder);
}

void CameraWall::setCapturePaths() {
    for (int number = 1; number <= SourceCount; ++number)
        m_captureFile[index(number)] = ProgramFolder + QLatin1String(source(number).captureFile);
}

void CameraWall::downloadAll() {
    for (int number = 1; number <= SourceCount; ++number) {
        const std::size_t i = index(number);
        m_imageURL[i] = QString::fromLatin1(source(number).address);
        Inet* control = inet(number);
        try {
            m_imageData[i] = control->OpenURL(m_imageURL[i], icByteArray);
            const int status = control->responseCode();
            m_failures[i] = status >= 200 && status < 300
                                ? QString()
                                : QStringLiteral("%1 answered HTTP status %2").arg(m_imageURL[i]).arg(status);
        } catch (const RuntimeError& error) {
            m_imageData[i].clear();
            m_failures[i] = error.text();
        }
    }
}

void CameraWall::writeAll() {
    for (std::size_t i = 0; i < kSources.size(); ++i) {
        if (!m_failures[i].isEmpty())
            continue;
        const QByteArray& body = m_imageData[i];
        if (const QString problem = pictureProblem(body); !problem.isNull()) {
            m_failures[i] = QStringLiteral("%1 sent no picture (%2)").arg(m_imageURL[i], problem);
            continue;
        }
        QSaveFile file(m_captureFile[i]);
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit())
            m_failures[i] = QStringLiteral("Cannot write %1: %2").arg(m_captureFile[i], file.errorString());
    }
}

void CameraWall::showAll() {
    for (int number = 1; number <= SourceCount; ++number)
        showCapture(number, shownIn(number));
    showCapture(1, picture("imgMain"));
}

void CameraWall::showCapture(int number, PictureControl* control) {
    const QString& path = CaptureFile(number);
    const QString& failure = m_failures.at(index(number));
    const qreal ratio = control->devicePixelRatioF();
    const QSize size = control->contentsRect().size();
    QString note;
    try {
        const QImage loaded = LoadPicture(path);
        if (failure.isEmpty()) {
            control->setPicture(loaded);
        } else {
            const QDateTime since = QFileInfo(path).lastModified();
            const QDateTime now = m_clock.now();
            const MarkedPicture marked = markedNotCurrent(loaded, size, ratio, since, now);
            control->setPicture(marked.picture, marked.words);
            note = QStringLiteral("Not current, %1: %2").arg(sinceText(since, now), failure);
        }
    } catch (const RuntimeError& error) {
        const MarkedPicture marked =
            unavailablePicture(size, ratio, QString::fromUtf8(source(number).unavailable));
        control->setPicture(marked.picture, marked.words);
        note = failure.isEmpty() ? error.text() : failure;
    }
    control->setToolTip(note);
    control->setAccessibleDescription(note);
}

void CameraWall::selectCamera(int number) {
    showCapture(number, picture("imgMain"));
    lblMainPicture()->setText(QString::fromUtf8(source(number).place));
}

void CameraWall::imgWeather_Click() {
    ForecastURL = QString::fromLatin1(kForecastURL);
    const quintptr hwnd = m_owner.hWnd();
    m_desktop.ShellExecute(hwnd, QStringLiteral("open"), ForecastURL, QString(), QString(), SW_SHOW);
}

} // namespace camera
