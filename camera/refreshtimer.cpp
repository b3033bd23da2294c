#include "refreshtimer.h"

#include "camerawall.h"

#include <algorithm>

namespace camera {

namespace {

// QTimer counts in int milliseconds; a longer wait is covered a day at a time.
constexpr std::chrono::milliseconds kLongestArm = std::chrono::hours(24);
// Doubling the retry this often outgrows any interval the settings can hold.
constexpr int kMostFailuresCounted = 64;

} // namespace

RefreshTimer::RefreshTimer(const CameraWall& wall, int everySeconds, Timings timings)
    : RefreshTimer([&wall] { return wall.cycleRunning(); }, everySeconds, timings) {
    connect(&wall, &CameraWall::cycleEnded, this, &RefreshTimer::cycleEnded);
}

RefreshTimer::RefreshTimer(std::function<bool()> cycleRunning, int everySeconds, Timings timings)
    : m_cycleRunning(std::move(cycleRunning)), m_timings(timings) {
    m_timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; a refresh never comes before its time.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RefreshTimer::timeout);
    setEvery(everySeconds);
}

void RefreshTimer::setEvery(int seconds) {
    m_every = std::max(seconds, 0);
    scheduleFrom(m_lastEnd.value_or(Clock::now()));
}

std::chrono::milliseconds RefreshTimer::wait() const {
    if (m_every == 0)
        return {};
    const std::chrono::milliseconds interval = m_timings.second * m_every;
    if (m_failedInARow == 0)
        return interval;
    std::chrono::milliseconds retry = m_timings.firstRetry;
    for (int failed = 1; failed < m_failedInARow && retry < interval; ++failed)
        retry *= 2;
    return std::min(retry, interval);
}

void RefreshTimer::cycleEnded(bool everyConnectionFailed) {
    m_failedInARow = everyConnectionFailed ? std::min(m_failedInARow + 1, kMostFailuresCounted) : 0;
    m_lastEnd = Clock::now();
    ++m_cyclesEnded;
    scheduleFrom(*m_lastEnd);
}

void RefreshTimer::scheduleFrom(Clock::time_point start) {
    m_timer.stop();
    if (m_every == 0)
        return;
    const Clock::time_point now = Clock::now();
    m_deadline = start + wait();
    if (m_deadline <= now)
        m_deadline = now + wait();
    armUntilDeadline();
}

void RefreshTimer::armUntilDeadline() {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - Clock::now());
    m_timer.start(std::clamp(left, std::chrono::milliseconds(0), kLongestArm));
}

void RefreshTimer::timeout() {
    if (Clock::now() < m_deadline) {
        armUntilDeadline();
        return;
    }
    // A cycle under way reschedules the timer when it ends.
    if (m_cycleRunning())
        return;
    const int endedBefore = m_cyclesEnded;
    emit due();
    // Nothing started a cycle (the window was closed meanwhile, or the refresh waits for a handler to
    // return): the timer keeps its pace rather than stopping for good.
    if (m_cyclesEnded == endedBefore && !m_cycleRunning())
        scheduleFrom(Clock::now());
}

} // namespace camera
