#pragma once

#include "platform/time/datetime.h"

#include <QString>

class QLabel;

namespace platform {
class Clock;
}

namespace vacation {

// The "Time To Next Vacation" figures of the main window, recomputed from the clock at every tick:
// the days left until the vacation date, and the hours and minutes left until the next midnight.
// Each count is named for screen readers as it is said: "242 days", "4 hours", "1 minute".
class Countdown {
public:
    struct Captions {
        QLabel* lblNextVacation;
        QLabel* lblDays;
        QLabel* lblHours;
        QLabel* lblMinutes;
    };

    explicit Countdown(const platform::Clock& clock) : m_clock(clock) {}

    void Timer1_Timer(platform::DateValue VacationDate, const Captions& captions);

    platform::DateValue CurrentTime = 0;
    float DaysLeft = 0;
    qint16 HoursLeft = 0;
    qint16 MinutesLeft = 0;

private:
    const platform::Clock& m_clock;
};

// The number pattern "##": rounded to a whole number, halves away from zero, all digits, no leading zeros
// or separators; a value that rounds to 0 gives an empty text.
QString formatHashes(double value);

} // namespace vacation
