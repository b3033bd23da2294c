#pragma once

#include "platform/net/inet.h"
#include "platform/picture/picture.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

#include <memory>

class QThreadPool;

namespace camera {

// What became of one source in a cycle.
struct SourceOutcome {
    enum class Kind {
        Picture,   // a new picture, decoded and, unless notSaved says otherwise, written
        Unchanged, // the server answered 304, or sent the bytes the capture file holds
        Failed,
    };
    Kind kind = Kind::Failed;
    QByteArray body;
    QImage own;      // at the size of the source's own control
    QImage enlarged; // at the enlarged view's size, when the source was asked for it
    // The frames of an animated picture at the size of the source's own control, own the first; none
    // for a still picture.
    std::shared_ptr<const platform::Animation> animation;
    QString notSaved;
    QString failureWords;
    QString failureDetail;
    bool noAnswer = false; // the transfer failed: no answer came at all
    platform::Inet::Validators validators;
};

// One refresh of the wall's sources, as plain states: every transfer under way; each answer, once in,
// checked, then decoded and written on the pool; each source handed back by answered() as soon as it
// is settled, in whatever order the answers come; finished() once every source is. A transfer still
// under way at the deadline fails then.
//
// The decoding tasks own what they make until they hand it back through the event loop. A cycle that
// goes away before it has finished stops: its transfers are cancelled, its decoding stops at the next
// line, files not yet written are not, and nothing more is handed back.
class RefreshCycle : public QObject {
    Q_OBJECT
public:
    struct Source {
        int number = 0;
        QPointer<platform::Inet> control;
        QString url;
        QString shownUrl; // the address as texts may show it
        platform::Inet::Validators known;
        QString captureFile;
        QSize own;
        QSize enlarged;           // invalid unless the source is shown enlarged too
        bool havePicture = false; // nothing new to decode when the answer is what is shown already
    };

    RefreshCycle(QList<Source> sources, QThreadPool& pool, int deadlineMs);
    ~RefreshCycle() override;
    Q_DISABLE_COPY_MOVE(RefreshCycle)

    void start();

signals:
    void answered(int number, const camera::SourceOutcome& outcome);
    void finished();

private:
    enum class State { Transferring, Decoding, Settled };
    struct Tasks; // what the decoding tasks share with the cycle

    void transferEnded(int index);
    void decode(int index, const QByteArray& body, const platform::Inet::Validators& validators);
    void deadlinePassed();
    void settle(int index, const SourceOutcome& outcome);

    QList<Source> m_sources;
    QList<State> m_states;
    QThreadPool& m_pool;
    const int m_deadlineMs;
    QTimer m_deadline;
    std::shared_ptr<Tasks> m_tasks;
    qsizetype m_unsettled = 0;
};

} // namespace camera
