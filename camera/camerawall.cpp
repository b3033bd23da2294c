#include "camerawall.h"

#include "picturemarks.h"

#include "camerasources.h"

#include "platform/error/runtimeerror.h"
#include "platform/forms/controls.h"
#include "platform/forms/engine.h"
#include "platform/forms/form.h"
#include "platform/forms/screen.h"
#include "platform/net/inet.h"
#include "platform/picture/picture.h"
#include "platform/system/desktop.h"
#include "platform/system/filereplace.h"
#include "platform/time/clock.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

using namespace platform;

namespace camera {

namespace {

QString withOneTrailingSeparator(const QString& folder) {
    const QChar separator = QDir::separator();
    return folder.endsWith(separator) ? folder : folder + separator;
}

// Puts the default pointer back when the cycle ends, however it ends.
class DefaultPointerAtTheEnd {
public:
    DefaultPointerAtTheEnd() = default;
    ~DefaultPointerAtTheEnd() { Screen::setMousePointer(PointerDefault); }
    Q_DISABLE_COPY_MOVE(DefaultPointerAtTheEnd)
};

} // namespace

CameraWall::CameraWall(const Form& owner, const Clock& clock, Desktop& desktop, QString pictureFolder,
                       QString captureFolder)
    : m_owner(owner), m_clock(clock), m_desktop(desktop), m_pictureFolder(std::move(pictureFolder)),
      m_captureFolder(std::move(captureFolder)) {}

PictureControl* CameraWall::pictureControl(const char* name) const {
    return m_owner.control<PictureControl>(QString::fromLatin1(name));
}

PictureControl* CameraWall::shownIn(int number) const {
    return pictureControl(source(number).control);
}

Inet* CameraWall::inet(int number) const {
    return m_owner.control<Inet>(QString::fromLatin1(source(number).inetControl));
}

QLabel* CameraWall::lblMainPicture() const {
    return m_owner.control<QLabel>(QStringLiteral("lblMainPicture"));
}

void CameraWall::RefreshCameras() {
    const DefaultPointerAtTheEnd pointer;
    m_cycleRunning = true;
    const auto ended = qScopeGuard([this] {
        m_cycleRunning = false;
        const bool noneAnswered = std::all_of(m_failures.begin(), m_failures.end(),
                                              [](const Failure& failure) { return failure.noAnswer; });
        emit cycleEnded(noneAnswered);
    });
    WorkingPicture = withOneTrailingSeparator(m_pictureFolder) + QStringLiteral("working.jpg");
    CaptureFolder = withOneTrailingSeparator(m_captureFolder);
    showPlaceholders();
    Screen::setMousePointer(PointerHourglass);
    setCapturePaths();
    // The placeholders are painted before the transfers are set up wherever the window can be painted
    // at once; a window still waiting to be exposed is painted when it is, the transfers under way.
    // A window closed, or a program ended, meanwhile, while the transfers ran or while the pictures
    // were written leaves nothing to show them in.
    if (!m_owner.engine().catchUp(m_owner) || !downloadAll() || !writeAll())
        return;
    showAll();
    showPlace(1);
}

void CameraWall::showPlaceholders() {
    for (int number = 1; number <= SourceCount; ++number)
        shownIn(number)->setPicture(placeholder(shownIn(number)->shownSize()));
    pictureControl("imgMain")->setPicture(placeholder(pictureControl("imgMain")->shownSize()));
}

QImage CameraWall::placeholder(QSize size) {
    // Each control gets the placeholder at its own size, so that painting it while the transfers run
    // costs no scaling. A picture loaded at a size serves again while the file is unchanged.
    const QFileInfo file(WorkingPicture);
    const auto stamp = std::make_tuple(WorkingPicture, file.lastModified(), file.size());
    if (stamp != m_placeholderStamp) {
        m_placeholders.clear();
        m_placeholderStamp = stamp;
    }
    for (const auto& [loadedSize, picture] : std::as_const(m_placeholders))
        if (loadedSize == size)
            return picture;
    const QImage picture = stretchedTo(LoadPicture(WorkingPicture, size), size);
    m_placeholders.append({size, picture});
    return picture;
}

void CameraWall::setCapturePaths() {
    for (int number = 1; number <= SourceCount; ++number)
        m_captureFile[index(number)] = CaptureFolder + QLatin1String(source(number).captureFile);
}

bool CameraWall::downloadAll() {
    // The transfers run at once, with the window alive; the cycle waits for the last of them, and no
    // longer than one transfer may take. A source whose address cannot be used is not fetched.
    QEventLoop allEnded;
    std::array<QPointer<Inet>, SourceCount> controls;
    int running = 0;
    int deadlineMs = 0;
    for (int number = 1; number <= SourceCount; ++number) {
        const std::size_t i = index(number);
        const SourceSetting& setting = m_list.source(number);
        m_imageURL[i] = setting.address;
        if (!setting.problem.isEmpty()) {
            m_imageData[i].clear();
            m_failures[i] = {setting.problem, {}, true};
            continue;
        }
        Inet* control = inet(number);
        controls[i] = control;
        ++running;
        deadlineMs = std::max(deadlineMs, control->limits().totalTimeoutMs);
        QObject::connect(control, &Inet::stateChanged, &allEnded, [&running, &allEnded] {
            if (--running == 0)
                allEnded.quit();
        });
    }
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i])
            controls[i]->execute(m_imageURL[i]);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &allEnded, &QEventLoop::quit);
    deadline.start(deadlineMs);

    const bool alive = running == 0 || m_owner.engine().waitAlive(allEnded, m_owner);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        Inet* control = controls[i];
        if (!control)
            continue;
        if (!alive || control->isExecuting()) {
            control->cancel();
            m_imageData[i].clear();
            const QString seconds = QString::number(deadlineMs / 1000.0);
            m_failures[i] = {QStringLiteral("did not answer within %1 s").arg(seconds),
                             QStringLiteral("No answer from %1 within %2 s").arg(shownAddress(i), seconds),
                             false, true};
            continue;
        }
        m_imageData[i] = control->responseBody();
        m_failures[i] = answerFailure(i, *control);
    }
    return alive;
}

CameraWall::Failure CameraWall::answerFailure(std::size_t i, const Inet& control) const {
    if (!control.failure().isEmpty())
        return {control.failureWords(), control.failure(), false, true};
    const int status = control.responseCode();
    if (status < 200 || status >= 300)
        return {statusWords(status),
                QStringLiteral("%1 answered HTTP status %2").arg(shownAddress(i)).arg(status)};
    return {};
}

QString CameraWall::shownAddress(std::size_t i) const {
    return addressForDisplay(m_imageURL.at(i));
}

bool CameraWall::writeAll() {
    // The sources are decoded and written side by side on the wall's threads, each task touching only
    // its own source's members, with the window alive meanwhile: a disk kept busy by another program
    // holds up the new pictures, not the window. All are done before any picture is shown.
    QEventLoop allWritten;
    int writing = 0;
    const auto oneWritten = [&allWritten, &writing] {
        if (--writing == 0)
            allWritten.quit();
    };
    std::atomic<bool> abandoned = false;
    std::array<Failure, SourceCount> cannotShow;
    for (int number = 1; number <= SourceCount; ++number) {
        const std::size_t i = index(number);
        m_pictures[i] = QImage();
        if (number == 1)
            m_enlargedPicture = QImage();
        m_notSaved[i].clear();
        if (!m_failures[i].isEmpty())
            continue;
        ++writing;
        const QSize own = shownIn(number)->shownSize();
        const QSize enlarged = number == 1 ? pictureControl("imgMain")->shownSize() : QSize();
        m_decoding.start([this, i, own, enlarged, &abandoned, &cannotShow, &allWritten, oneWritten] {
            cannotShow[i] = decodeAndWrite(i, own, enlarged, abandoned);
            // Told from this thread, the count and the loop are the window's thread's to change.
            QMetaObject::invokeMethod(&allWritten, oneWritten, Qt::QueuedConnection);
        });
    }
    const bool alive = writing == 0 || m_owner.engine().waitAlive(allWritten, m_owner);
    // A window closed, or a program ended, meanwhile: what has not been written yet never is.
    abandoned = !alive;
    m_decoding.waitForDone();
    for (std::size_t i = 0; i < cannotShow.size(); ++i) {
        if (m_failures[i].isEmpty())
            m_failures[i] = cannotShow[i];
        if (alive && m_failures[i].isEmpty() && m_notSaved[i].isEmpty())
            m_captureFromAnotherAddress[i] = false;
    }
    return alive;
}

CameraWall::Failure CameraWall::decodeAndWrite(std::size_t i, QSize own, QSize enlarged,
                                               const std::atomic<bool>& abandoned) {
    // The body is decoded once, for the largest control showing it; one that cannot be shown never
    // replaces the last good capture file.
    QString problem;
    const QImage picture = decodePicture(m_imageData[i], own.expandedTo(enlarged), &problem, &abandoned);
    if (picture.isNull())
        return {QStringLiteral("the server sent no picture (%1)").arg(problem),
                QStringLiteral("%1 sent no picture (%2)").arg(shownAddress(i), problem)};
    if (abandoned)
        return {};
    // A picture that cannot be kept is still the current one: it is shown, with the note.
    if (problem = replaceFile(m_captureFile[i], m_imageData[i]); !problem.isEmpty())
        m_notSaved[i] = QStringLiteral("Not saved: cannot write %1: %2").arg(m_captureFile[i], problem);
    // Stretched here, on this thread, rather than by the controls on the window's.
    m_pictures[i] = stretchedTo(picture, own);
    if (enlarged.isValid())
        m_enlargedPicture = stretchedTo(picture, enlarged);
    return {};
}

void CameraWall::showAll() {
    // A written capture file holds exactly the bytes decoded for it, so the decoded picture is the
    // file's; camera 1's serves the enlarged view as well.
    for (int number = 1; number <= SourceCount; ++number)
        show(number, shownIn(number), m_pictures.at(index(number)));
    show(1, pictureControl("imgMain"), m_enlargedPicture);
}

void CameraWall::show(int number, PictureControl* control, const QImage& picture) {
    if (picture.isNull()) {
        showCapture(number, control);
        return;
    }
    control->setPicture(picture);
    control->setToolTip(m_notSaved.at(index(number)));
    control->setAccessibleDescription(m_notSaved.at(index(number)));
}

void CameraWall::showCapture(int number, PictureControl* control) {
    const QString& path = CaptureFile(number);
    const Failure& failure = m_failures.at(index(number));
    const qreal ratio = control->devicePixelRatioF();
    const QSize size = control->contentsRect().size();
    // The note is the tooltip: the cause in words, then its technical detail on a line of its own. A
    // screen reader gets it as the description, led by the words drawn.
    const QString cause = failure.detail.isEmpty() ? failure.words : failure.words + u'\n' + failure.detail;
    QString note;
    QString description;
    try {
        // Nothing of this source as it is set now to show, not even an old picture.
        if (failure.inSettings || (!failure.isEmpty() && m_captureFromAnotherAddress.at(index(number))))
            throw RuntimeError(err::FileNotFound, failure.words);
        const QImage loaded = LoadPicture(path, control->shownSize());
        if (failure.isEmpty()) {
            control->setPicture(loaded);
        } else {
            const QDateTime since = QFileInfo(path).lastModified();
            const QDateTime now = m_clock.now();
            const MarkedPicture marked = markedNotCurrent(loaded, size, ratio, since, now);
            control->setPicture(marked.picture, marked.words);
            note = QStringLiteral("Not current, %1: %2").arg(sinceText(since, now), cause);
            description = note;
        }
    } catch (const RuntimeError& error) {
        const MarkedPicture marked =
            unavailablePicture(size, ratio, QString::fromUtf8(source(number).unavailable));
        control->setPicture(marked.picture, marked.words);
        note = failure.isEmpty() ? error.text() : cause;
        description = marked.words.first() + QStringLiteral(": ") + note;
    }
    control->setToolTip(note);
    control->setAccessibleDescription(description);
}

void CameraWall::selectCamera(int number) {
    PictureControl* imgMain = pictureControl("imgMain");
    if (m_notSaved.at(index(number)).isEmpty()) {
        showCapture(number, imgMain);
    } else {
        // No capture file holds the picture shown: the body fetched serves the enlarged view.
        imgMain->setPicture(decodePicture(m_imageData.at(index(number)), imgMain->shownSize()));
        imgMain->setToolTip(m_notSaved.at(index(number)));
        imgMain->setAccessibleDescription(m_notSaved.at(index(number)));
    }
    showPlace(number);
}

void CameraWall::setCameraList(const CameraList& list) {
    for (int number = 1; number <= SourceCount && m_listTaken; ++number)
        if (list.source(number).address != m_list.source(number).address)
            m_captureFromAnotherAddress[index(number)] = true;
    m_list = list;
    m_listTaken = true;
    for (int number = 1; number < SourceCount; ++number) {
        const QString& place = m_list.source(number).place;
        PictureControl* thumbnail = shownIn(number);
        thumbnail->setAccessibleName(QString::fromUtf8(source(number).heading) + QStringLiteral(": ") +
                                     place);
        if (QLabel* caption = m_owner.control<QLabel>(QString::fromLatin1(source(number).placeLabel)))
            caption->setText(place);
    }
    showPlace(m_enlarged);
}

void CameraWall::showPlace(int number) {
    const QString& place = m_list.source(number).place;
    m_enlarged = number;
    lblMainPicture()->setText(place);
    pictureControl("imgMain")->setAccessibleName(QStringLiteral("Enlarged camera: ") + place);
}

void CameraWall::imgWeather_Click() {
    ForecastURL = m_list.forecast.address;
    if (!m_list.forecast.problem.isEmpty()) {
        m_owner.engine().msgBox(m_list.forecast.problem, MsgExclamation);
        return;
    }
    const quintptr hwnd = m_owner.hWnd();
    m_desktop.ShellExecute(hwnd, QStringLiteral("open"), ForecastURL, QString(), QString(), SW_SHOW);
}

} // namespace camera
