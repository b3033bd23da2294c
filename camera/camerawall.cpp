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
#include "platform/time/clock.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <array>

using namespace platform;

namespace camera {

namespace {

// When the server says its picture was made (an HTTP date, always in GMT), in local time.
QDateTime madeAccordingTo(const Inet::Validators& validators) {
    if (validators.lastModified.isEmpty())
        return {};
    const QDateTime made = httpDate(validators.lastModified);
    return made.isValid() ? made.toLocalTime() : QDateTime();
}

QString withOneTrailingSeparator(const QString& folder) {
    const QChar separator = QDir::separator();
    return folder.endsWith(separator) ? folder : folder + separator;
}

} // namespace

CameraWall::CameraWall(const Form& owner, const Clock& clock, Desktop& desktop, QString pictureFolder,
                       QString captureFolder)
    : m_owner(owner), m_clock(clock), m_desktop(desktop), m_pictureFolder(std::move(pictureFolder)),
      m_captureFolder(std::move(captureFolder)) {
    connect(&m_owner, &Form::unloaded, this, &CameraWall::abandonCycle);
    m_ages.setInterval(30000);
    connect(&m_ages, &QTimer::timeout, this, &CameraWall::showAges);
}

CameraWall::~CameraWall() {
    abandonCycle();
}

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
    startCycle(true);
}

void CameraWall::refreshQuietly() {
    startCycle(false);
}

void CameraWall::startCycle(bool placeholders) {
    if (!m_owner.isLoaded())
        return;
    if (m_cycle) {
        m_again = true;
        m_againPlaceholders = m_againPlaceholders || placeholders;
        return;
    }
    WorkingPicture = withOneTrailingSeparator(m_pictureFolder) + QStringLiteral("working.jpg");
    CaptureFolder = withOneTrailingSeparator(m_captureFolder);
    if (placeholders) {
        showPlaceholders();
        showPlace(1);
    }
    // A refresh of its own, not asked for, keeps the arrow: the user may be busy with the window.
    Screen::setMousePointer(placeholders ? PointerHourglass : PointerArrowHourglass);
    setCapturePaths();
    int deadlineMs = 0;
    for (int number = 1; number <= SourceCount; ++number)
        deadlineMs = std::max(deadlineMs, inet(number)->limits().totalTimeoutMs);
    m_cycle = std::make_unique<RefreshCycle>(sourcesToFetch(), m_decoding, deadlineMs);
    connect(m_cycle.get(), &RefreshCycle::answered, this, &CameraWall::sourceSettled);
    connect(m_cycle.get(), &RefreshCycle::finished, this, &CameraWall::cycleFinished);
    // The requests go out before anything is painted. The placeholders are painted in the same pass
    // as the pressed button, as soon as this returns to the event loop and before any answer is taken;
    // painting them here, in a pass of their own, would hold the answers back by as long.
    m_cycle->start();
}

QList<RefreshCycle::Source> CameraWall::sourcesToFetch() {
    // A source whose address cannot be used is settled at once, and not fetched.
    QList<RefreshCycle::Source> sources;
    for (int number = 1; number <= SourceCount; ++number) {
        const std::size_t i = index(number);
        const SourceSetting& setting = m_list.source(number);
        if (m_imageURL[i] != setting.address)
            m_validators[i] = {};
        m_imageURL[i] = setting.address;
        if (!setting.problem.isEmpty()) {
            m_failures[i] = {setting.problem, {}, true};
            showSource(number);
            continue;
        }
        const bool enlarged = number == m_enlarged;
        sources.append({number, inet(number), setting.address, addressForDisplay(setting.address),
                        m_validators[i], m_captureFile[i], shownIn(number)->shownSize(),
                        enlarged ? pictureControl("imgMain")->shownSize() : QSize(),
                        !m_pictures[i].isNull()});
    }
    return sources;
}

void CameraWall::sourceSettled(int number, const SourceOutcome& outcome) {
    const std::size_t i = index(number);
    switch (outcome.kind) {
    case SourceOutcome::Kind::Failed:
        m_failures[i] = {outcome.failureWords, outcome.failureDetail, false, outcome.noAnswer};
        break;
    case SourceOutcome::Kind::Picture:
        m_imageData[i] = outcome.body;
        m_madeAt[i] = QDateTime();
        m_notSaved[i] = outcome.notSaved;
        m_captureFromAnotherAddress[i] = m_captureFromAnotherAddress[i] && !outcome.notSaved.isEmpty();
        [[fallthrough]];
    case SourceOutcome::Kind::Unchanged:
        m_failures[i] = {};
        m_unchanged[i] = outcome.kind == SourceOutcome::Kind::Unchanged;
        if (const QDateTime made = madeAccordingTo(outcome.validators); made.isValid())
            m_madeAt[i] = made;
        else if (!m_madeAt[i].isValid())
            m_madeAt[i] = m_clock.now();
        // A server that answers 304 later must be answering for a picture that is kept.
        m_validators[i] = outcome.notSaved.isEmpty() ? outcome.validators : Inet::Validators();
        if (!outcome.own.isNull()) {
            m_pictures[i] = outcome.own;
            m_animations[i] = outcome.animation;
        }
        if (!outcome.enlarged.isNull()) {
            m_enlargedPicture = outcome.enlarged;
            m_enlargedPictureOf = number;
        }
        break;
    }
    showSource(number);
}

void CameraWall::cycleFinished() {
    const bool noneAnswered = std::all_of(m_failures.begin(), m_failures.end(),
                                          [](const Failure& failure) { return failure.noAnswer; });
    // The cycle has handed everything back; it goes once its signal has returned.
    m_cycle.release()->deleteLater();
    Screen::setMousePointer(PointerDefault);
    emit cycleEnded(noneAnswered);
    if (std::exchange(m_again, false)) {
        const bool placeholders = std::exchange(m_againPlaceholders, false);
        m_owner.engine().guard([this, placeholders] { startCycle(placeholders); });
    }
}

void CameraWall::abandonCycle() {
    m_again = false;
    m_againPlaceholders = false;
    if (!m_cycle)
        return;
    m_cycle.reset();
    Screen::setMousePointer(PointerDefault);
}

void CameraWall::showPlaceholders() {
    const std::array controls{shownIn(1), shownIn(2), shownIn(3), shownIn(4), pictureControl("imgMain"),
                              shownIn(5)};
    QSize largest;
    for (const PictureControl* control : controls)
        largest = largest.expandedTo(control->shownSize());
    for (PictureControl* control : controls) {
        control->setPicture(placeholder(control->shownSize(), largest));
        control->setAgeMark({});
    }
}

QImage CameraWall::placeholder(QSize size, QSize largest) {
    // Each control gets the placeholder at its own size, so that painting it while the transfers run
    // costs no scaling. The file is decoded once, for the largest control, and scaled down for the
    // others: a third of the time of a decode for each. What was made serves again while the file is
    // unchanged.
    const QFileInfo file(WorkingPicture);
    const auto stamp = std::make_tuple(WorkingPicture, file.lastModified(), file.size());
    if (stamp != m_placeholderStamp) {
        m_placeholders.clear();
        m_placeholderDecoded = {};
        m_placeholderStamp = stamp;
    }
    for (const auto& [loadedSize, picture] : std::as_const(m_placeholders))
        if (loadedSize == size)
            return picture;
    if (m_placeholderDecoded.isNull() || m_placeholderDecodedFor != largest) {
        m_placeholderDecoded = LoadPicture(WorkingPicture, largest);
        m_placeholderDecodedFor = largest;
    }
    QImage picture = stretchedTo(m_placeholderDecoded, size);
    m_placeholders.append({size, picture});
    return picture;
}

void CameraWall::setCapturePaths() {
    for (int number = 1; number <= SourceCount; ++number)
        m_captureFile[index(number)] = CaptureFolder + QLatin1String(source(number).captureFile);
}

void CameraWall::showSource(int number) {
    const std::size_t i = index(number);
    const bool current = m_failures[i].isEmpty();
    show(number, shownIn(number), current ? m_pictures[i] : QImage(), current ? m_animations[i] : nullptr);
    if (number != m_enlarged)
        return;
    if (m_failures[i].isEmpty() && m_enlargedPictureOf == number && !m_enlargedPicture.isNull())
        show(number, pictureControl("imgMain"), m_enlargedPicture);
    else
        selectCamera(number);
}

void CameraWall::show(int number, PictureControl* control, const QImage& picture,
                      const std::shared_ptr<const Animation>& animation) {
    if (picture.isNull()) {
        showCapture(number, control);
        return;
    }
    if (animation)
        control->setAnimation(animation);
    else
        control->setPicture(picture);
    control->setToolTip(m_notSaved.at(index(number)));
    control->setAccessibleDescription(m_notSaved.at(index(number)));
    showAge(number, control);
}

void CameraWall::showAge(int number, PictureControl* control) {
    const std::size_t i = index(number);
    const QDateTime& made = m_madeAt[i];
    if (!m_failures[i].isEmpty() || !made.isValid()) {
        control->setAgeMark({});
        return;
    }
    const QDateTime now = m_clock.now();
    // A server that has kept sending the same picture for more than an hour says so.
    const bool stuck = m_unchanged[i] && made.secsTo(now) > 3600;
    control->setAgeMark(stuck ? unchangedText(made, now) : madeText(made, now));
    const QString age =
        ageDescription(made, now) + (control->animation() ? QStringLiteral(", animated") : QString());
    const QString& note = m_notSaved[i];
    control->setAccessibleDescription(note.isEmpty() ? age : note + QStringLiteral("; ") + age);
    if (!m_ages.isActive())
        m_ages.start();
}

void CameraWall::showAges() {
    if (!m_owner.isLoaded())
        return;
    for (int number = 1; number <= SourceCount; ++number)
        if (!shownIn(number)->ageMark().isEmpty())
            showAge(number, shownIn(number));
    if (!pictureControl("imgMain")->ageMark().isEmpty())
        showAge(m_enlarged, pictureControl("imgMain"));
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
            control->setToolTip({});
            control->setAccessibleDescription({});
            showAge(number, control);
            return;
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
    control->setAgeMark({});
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
        showAge(number, imgMain);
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
