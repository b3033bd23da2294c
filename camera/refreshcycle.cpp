#include "refreshcycle.h"

#include "platform/picture/picture.h"
#include "platform/system/filereplace.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace platform;

namespace camera {

namespace {

constexpr int kDeadlineGraceMs = 250;

} // namespace

struct RefreshCycle::Tasks {
    std::atomic<bool> stop = false;
    std::mutex mutex;
    std::condition_variable allDone;
    int running = 0;
};

namespace {

bool holdsBytes(const QString& path, const QByteArray& bytes) {
    if (QFileInfo(path).size() != bytes.size())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

SourceOutcome failed(QString words, QString detail, bool noAnswer = false) {
    SourceOutcome outcome;
    outcome.failureWords = std::move(words);
    outcome.failureDetail = std::move(detail);
    outcome.noAnswer = noAnswer;
    return outcome;
}

// Runs on the pool. The body is decoded once, for the largest control showing it; one that cannot be
// shown never replaces the last good capture file, and one the capture file holds already is not
// written again.
SourceOutcome decodeAndWrite(const RefreshCycle::Source& source, const QByteArray& body,
                             const Inet::Validators& validators, const std::atomic<bool>& stop) {
    const bool unchanged = holdsBytes(source.captureFile, body);
    SourceOutcome outcome;
    outcome.validators = validators;
    outcome.kind = unchanged ? SourceOutcome::Kind::Unchanged : SourceOutcome::Kind::Picture;
    if (unchanged && source.havePicture)
        return outcome;
    QString problem;
    const Animation decoded = decodeAnimation(body, source.own.expandedTo(source.enlarged), &problem, &stop);
    if (decoded.frames.isEmpty())
        return failed(QStringLiteral("the server sent no picture (%1)").arg(problem),
                      QStringLiteral("%1 sent no picture (%2)").arg(source.shownUrl, problem));
    if (stop)
        return {};
    outcome.body = body;
    // A picture that cannot be kept is still the current one: it is shown, with the note.
    if (!unchanged)
        if (problem = replaceFile(source.captureFile, body); !problem.isEmpty())
            outcome.notSaved =
                QStringLiteral("Not saved: cannot write %1: %2").arg(source.captureFile, problem);
    // Stretched here, rather than by the controls on the window's thread.
    const QImage& picture = decoded.frames.first();
    outcome.own = stretchedTo(picture, source.own);
    if (source.enlarged.isValid())
        outcome.enlarged = stretchedTo(picture, source.enlarged);
    if (decoded.isAnimated()) {
        auto animation = std::make_shared<Animation>(decoded);
        for (QImage& frame : animation->frames)
            frame = stretchedTo(frame, source.own);
        outcome.animation = std::move(animation);
    }
    return outcome;
}

} // namespace

RefreshCycle::RefreshCycle(QList<Source> sources, QThreadPool& pool, int deadlineMs)
    : m_sources(std::move(sources)), m_states(m_sources.size(), State::Transferring), m_pool(pool),
      m_deadlineMs(deadlineMs), m_tasks(std::make_shared<Tasks>()), m_unsettled(m_sources.size()) {
    m_deadline.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, and a cycle must never give up before its time.
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, &RefreshCycle::deadlinePassed);
}

RefreshCycle::~RefreshCycle() {
    for (qsizetype i = 0; i < m_sources.size(); ++i)
        if (m_states[i] == State::Transferring && m_sources[i].control)
            m_sources[i].control->cancel();
    // A task that is still decoding stops at its next line; none outlives the cycle.
    m_tasks->stop = true;
    std::unique_lock lock(m_tasks->mutex);
    m_tasks->allDone.wait(lock, [this] { return m_tasks->running == 0; });
}

void RefreshCycle::start() {
    for (qsizetype i = 0; i < m_sources.size(); ++i) {
        Inet* control = m_sources[i].control;
        connect(control, &Inet::stateChanged, this, [this, i] { transferEnded(int(i)); });
        control->execute(m_sources[i].url, m_sources[i].known);
    }
    // The transfers' own limits end them first and tell exactly which ran out; the deadline is there
    // for one that outlives them.
    m_deadline.start(m_deadlineMs + kDeadlineGraceMs);
    // Nothing to fetch: finished, once the caller has returned to the event loop.
    if (m_sources.isEmpty())
        QMetaObject::invokeMethod(this, &RefreshCycle::finished, Qt::QueuedConnection);
}

void RefreshCycle::transferEnded(int index) {
    if (m_states[index] != State::Transferring)
        return;
    const Source& source = m_sources[index];
    const Inet& control = *source.control;
    if (!control.failure().isEmpty()) {
        settle(index, failed(control.failureWords(), control.failure(), true));
        return;
    }
    const int status = control.responseCode();
    if (status == 304 && !source.known.isEmpty()) {
        SourceOutcome outcome;
        outcome.kind = SourceOutcome::Kind::Unchanged;
        outcome.validators =
            control.responseValidators().isEmpty() ? source.known : control.responseValidators();
        settle(index, outcome);
        return;
    }
    if (status < 200 || status >= 300) {
        settle(index, failed(statusWords(status),
                             QStringLiteral("%1 answered HTTP status %2").arg(source.shownUrl).arg(status)));
        return;
    }
    decode(index, control.responseBody(), control.responseValidators());
}

void RefreshCycle::decode(int index, const QByteArray& body, const Inet::Validators& validators) {
    m_states[index] = State::Decoding;
    {
        const std::scoped_lock lock(m_tasks->mutex);
        ++m_tasks->running;
    }
    // The task has its own copies; what it makes comes back through the event loop, and only while
    // the cycle lives.
    Source source = m_sources[index];
    source.control = nullptr; // the window's thread's alone
    m_pool.start([this, index, source, body, validators, tasks = m_tasks] {
        SourceOutcome outcome = decodeAndWrite(source, body, validators, tasks->stop);
        const std::scoped_lock lock(tasks->mutex);
        if (!tasks->stop)
            QMetaObject::invokeMethod(
                this, [this, index, outcome = std::move(outcome)] { settle(index, outcome); },
                Qt::QueuedConnection);
        --tasks->running;
        tasks->allDone.notify_all();
    });
}

void RefreshCycle::deadlinePassed() {
    const QString seconds = QString::number(m_deadlineMs / 1000.0);
    for (qsizetype i = 0; i < m_sources.size(); ++i) {
        if (m_states[i] != State::Transferring)
            continue;
        if (m_sources[i].control)
            m_sources[i].control->cancel();
        settle(int(i),
               failed(QStringLiteral("did not answer within %1 s").arg(seconds),
                      QStringLiteral("No answer from %1 within %2 s").arg(m_sources[i].shownUrl, seconds),
                      true));
    }
}

void RefreshCycle::settle(int index, const SourceOutcome& outcome) {
    if (m_states[index] == State::Settled)
        return;
    m_states[index] = State::Settled;
    emit answered(m_sources[index].number, outcome);
    if (--m_unsettled == 0) {
        m_deadline.stop();
        emit finished();
    }
}

} // namespace camera
