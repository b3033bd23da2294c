/*
 * Returns the clock installed by setInstance while one is set, and otherwise a system clock, made
 * on first use, that reads the local current time; the installed pointer is only borrowed, never
 * deleted.
 */
#include "clock.h"

namespace platform {

namespace {
const Clock*& installed() {
    static const Clock* clock = nullptr;
    return clock;
}
} // namespace

Clock::~Clock() = default;

const Clock& Clock::instance() {
    static const SystemClock systemClock;
    return installed() ? *installed() : systemClock;
}

void Clock::setInstance(const Clock* clock) {
    installed() = clock;
}

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

} // namespace platform
