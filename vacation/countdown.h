#pragma once

#include "platform/time/datetime.h"

#include <QString>

class QLabel;

namespace platform {
class Clock;
}

namespace vacation {

// The "Time To Next Vacation" figures of the main window, recomputed from the clock at every tick: the
// time left until the vacation begins, in real elapsed time (a daylight-saving change between now and
// then makes the wait an hour longer or shorter), a started minute counted as a whole one, and none
// once it has begun; shown as its whole days, the whole hours of the rest and the minutes after those.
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
    // Whole days: the hours and minutes beyond them are in HoursLeft and MinutesLeft.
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
