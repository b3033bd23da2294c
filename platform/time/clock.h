#pragma once

#include <QDateTime>

namespace platform {

// Where the program reads the present time. Whoever needs it is given one: the system clock in the
// program, a clock standing at a chosen instant in a test.
class Clock {
public:
    virtual ~Clock();
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
};

} // namespace platform
