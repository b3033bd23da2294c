/*
 * The fake clock makes itself the instance while it lives and clears it on destruction.
 */
#include "fakeclock.h"

FakeClock::FakeClock(const QDateTime& now) : m_now(now) {
    platform::Clock::setInstance(this);
}

FakeClock::~FakeClock() {
    platform::Clock::setInstance(nullptr);
}
