/*
 * Reads the present time from the system's local clock.
 */
#include "clock.h"

namespace platform {

Clock::~Clock() = default;

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

} // namespace platform
