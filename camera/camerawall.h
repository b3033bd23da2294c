#pragma once

#include "cameralist.h"
#include "refreshcycle.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <array>
#include <memory>
#include <tuple>

class QLabel;

namespace platform {
class Clock;
class Desktop;
class Form;
class Inet;
class PictureControl;
} // namespace platform

namespace camera {

// The camera wall of the main window: five pictures fetched over HTTP or HTTPS from the addresses of
// the camera list, each kept as a capture file in the capture folder and shown; the enlarged camera
// chosen by its thumbnail; the weather banner opening the forecast page. Its controls are the
// owner's, found by the names in the table of sources.
//
// A refresh cycle runs beside the window: each picture is shown as soon as its own answer is in, and
// the window takes input meanwhile. A server that answers 304 Not Modified, or sends the bytes the
// capture file holds, leaves the picture and its capture file as they are.
//
// A source that fails (transfer error, an HTTP status other than 2xx, a body that is no picture)
// never ends the program and never replaces a good capture file: its control shows the last good
// picture marked as not current since the file's time, or a "camera unavailable" picture when there
// is none, with the failure in the tooltip: in plain words first, the technical detail on a second
// line. A source whose address in the camera list cannot be used is not fetched: it shows its
// "camera unavailable" picture with the reason, and its capture file stays as it is. A fresh picture
// whose capture file cannot be written is shown all the same, with a note that it was not saved. No
// text shows the password of an address.
class CameraWall : public QObject {
    Q_OBJECT
public:
    // pictureFolder holds working.jpg; the capture files are kept in captureFolder. Both as the
    // platform reports them.
    CameraWall(const platform::Form& owner, const platform::Clock& clock, platform::Desktop& desktop,
               QString pictureFolder, QString captureFolder);
    ~CameraWall() override;

    // Starts a cycle and returns: placeholders in all six controls, camera 1 to be enlarged, the
    // hourglass, the transfers. Pressed while a cycle runs, it asks for one more cycle after it,
    // however often it is pressed. A missing or undecodable placeholder is an installation fault and
    // throws.
    void RefreshCameras();
    // The same cycle without placeholders: each control keeps its picture until the new one is in,
    // and the enlarged camera stays the one chosen.
    void refreshQuietly();

    // The addresses and places used from the next cycle on; the places are shown at once.
    void setCameraList(const CameraList& list);
    const CameraList& cameraList() const { return m_list; }

    // Whether a cycle is under way.
    bool cycleRunning() const { return m_cycle != nullptr; }

    // Enlarges camera 1..4: its capture file in imgMain (or its last picture, when it could not be
    // saved), its place under it.
    void selectCamera(int number);
    void imgWeather_Click();

    // Members of source 1..5, as a control array's: the last good body, the address and the capture
    // file.
    const QByteArray& ImageData(int number) const { return m_imageData.at(index(number)); }
    const QString& ImageURL(int number) const { return m_imageURL.at(index(number)); }
    const QString& CaptureFile(int number) const { return m_captureFile.at(index(number)); }

    QString CaptureFolder; // with one trailing separator
    QString WorkingPicture;
    QString ForecastURL;

signals:
    // A cycle has ended. everyConnectionFailed: no source gave any answer at all, as when the network
    // is down.
    void cycleEnded(bool everyConnectionFailed);

private:
    // Why a source has no picture of this cycle: in words a user understands, and the technical detail.
    struct Failure {
        QString words;
        QString detail;
        bool inSettings = false; // the camera list's address cannot be used; nothing was fetched
        bool noAnswer = false;   // the transfer failed: no answer came at all
        bool isEmpty() const { return words.isEmpty(); }
    };

    static std::size_t index(int number) { return std::size_t(number - 1); }

    void startCycle(bool placeholders);
    QList<RefreshCycle::Source> sourcesToFetch();
    void sourceSettled(int number, const SourceOutcome& outcome);
    void cycleFinished();
    // The form went: whatever the cycle has not done yet, it never does.
    void abandonCycle();

    void showPlaceholders();
    // The placeholder at a control's size, the largest control's size given.
    QImage placeholder(QSize size, QSize largest);
    void setCapturePaths();
    // The source's last good picture, or else what its capture file holds, marked as not current.
    void showSource(int number);
    // An animated picture is played, from the frame shown when it is played there already.
    void show(int number, platform::PictureControl* control, const QImage& picture,
              const std::shared_ptr<const platform::Animation>& animation = {});
    void showCapture(int number, platform::PictureControl* control);
    // The age of the source's picture on the control and in its accessible description, or none for a
    // picture that is not the source's current one. The description says so of an animated picture.
    void showAge(int number, platform::PictureControl* control);
    void showAges();
    // Names camera 1..4 under the enlarged view and in the enlarged view's accessible name.
    void showPlace(int number);

    platform::PictureControl* pictureControl(const char* name) const;
    platform::PictureControl* shownIn(int number) const;
    platform::Inet* inet(int number) const;
    QLabel* lblMainPicture() const;

    const platform::Form& m_owner;
    const platform::Clock& m_clock;
    platform::Desktop& m_desktop;
    const QString m_pictureFolder;
    const QString m_captureFolder;
    std::array<QByteArray, SourceCount> m_imageData;
    std::array<QString, SourceCount> m_imageURL;
    std::array<QString, SourceCount> m_captureFile;
    CameraList m_list = CameraList::quendral();
    int m_enlarged = 1; // the camera under the enlarged view
    bool m_listTaken = false;
    // The capture file was fetched from the address the source had before the list last changed: it
    // is no picture of the source as set now, not even an old one.
    std::array<bool, SourceCount> m_captureFromAnotherAddress{};
    std::array<Failure, SourceCount> m_failures;
    std::array<QString, SourceCount> m_notSaved; // why the picture shown has no capture file
    // The picture shown when the source last succeeded, at its control's size, for a server that
    // answers that nothing changed; the enlarged view's, of the camera it was made for.
    std::array<QImage, SourceCount> m_pictures;
    std::array<std::shared_ptr<const platform::Animation>, SourceCount> m_animations; // when animated
    QImage m_enlargedPicture;
    int m_enlargedPictureOf = 0;
    // When each source's picture shown was made: as its server says (Last-Modified), or else when it
    // was fetched; and whether the last answer was that nothing changed.
    std::array<QDateTime, SourceCount> m_madeAt;
    std::array<bool, SourceCount> m_unchanged{};
    QTimer m_ages; // keeps "3 minutes ago" true
    // What each source's server said identifies its last good answer, for this run.
    std::array<platform::Inet::Validators, SourceCount> m_validators;
    std::tuple<QString, QDateTime, qint64> m_placeholderStamp; // the file the placeholders were loaded from
    QList<std::pair<QSize, QImage>> m_placeholders;
    QImage m_placeholderDecoded; // the file decoded for the largest control
    QSize m_placeholderDecodedFor;
    // Decodes and writes a cycle's pictures, a thread per processor at most: more would only take
    // turns on them, and with the window's thread.
    QThreadPool m_decoding;
    std::unique_ptr<RefreshCycle> m_cycle;
    bool m_again = false;             // asked for another cycle while one ran
    bool m_againPlaceholders = false; // and by a press that shows placeholders
};

} // namespace camera
