#pragma once

#include <QDateTime>

namespace platform {

// Where the program reads the present time. The system clock is the default; tests install a clock
// of their own so that the countdown can be looked at at any instant.
class Clock {
public:
    virtual ~Clock();
    virtual QDateTime now() const = 0;

    static const Clock& instance();
    // Installs a clock; nullptr restores the system clock. The caller keeps ownership.
    static void setInstance(const Clock* clock);
};

class SystemClock : public Clock {
public:
    QDateTime now() const override;
};

} // namespace platform
