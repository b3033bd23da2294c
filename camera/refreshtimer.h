#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace camera {

class CameraWall;

// How long the waits of a RefreshTimer last.
struct RefreshTimings {
    std::chrono::milliseconds second = std::chrono::seconds(1); // a second of the interval
    std::chrono::milliseconds firstRetry = std::chrono::seconds(30);
};

// Says when the wall's next timed refresh is due: one interval after the last cycle ended, whoever
// started that cycle, and never while a cycle runs (one due meanwhile waits for its end and counts from
// there). While every connection of cycle after cycle fails (the network down, a laptop just woken),
// the waits are the first retry, then twice as long each time, never longer than the interval; the
// first cycle in which any source answers brings the interval back.
class RefreshTimer : public QObject {
    Q_OBJECT
public:
    using Timings = RefreshTimings;

    // everySeconds 0 is Off.
    RefreshTimer(const CameraWall& wall, int everySeconds, Timings timings = {});
    // The same for any cycles: cycleRunning says whether one is under way, and cycleEnded() is called at
    // the end of each.
    RefreshTimer(std::function<bool()> cycleRunning, int everySeconds, Timings timings = {});

    // Takes effect at once: 0 stops the timer; another interval counts from the last cycle's end, or
    // from now when one interval from that end is already past.
    void setEvery(int seconds);
    int every() const { return m_every; }

    // How long after the last cycle's end the next timed refresh comes: the interval, or the shorter
    // wait while every connection fails; zero when Off.
    std::chrono::milliseconds wait() const;

    void cycleEnded(bool everyConnectionFailed);

signals:
    // A timed refresh should start now.
    void due();

private:
    using Clock = std::chrono::steady_clock;

    void scheduleFrom(Clock::time_point start);
    void armUntilDeadline();
    void timeout();

    const std::function<bool()> m_cycleRunning;
    const Timings m_timings;
    QTimer m_timer;
    int m_every = 0;
    int m_failedInARow = 0; // cycles ended one after the other with every connection failed
    std::optional<Clock::time_point> m_lastEnd;
    Clock::time_point m_deadline;
    int m_cyclesEnded = 0;
};

} // namespace camera
