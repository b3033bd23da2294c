#include "countdown.h"

#include <QLabel>

#include <cmath>

using namespace platform;

namespace vacation {

void Countdown::Timer1_Timer(DateValue VacationDate, const Captions& captions) {
    captions.lblNextVacation->setText(formatDate(VacationDate, QStringLiteral("MMMM d, yyyy")));
    CurrentTime = presentTime(m_clock);
    DaysLeft = float(VacationDate - CurrentTime);
    HoursLeft = qint16(23 - hourOf(CurrentTime));
    MinutesLeft = qint16(60 - minuteOf(CurrentTime));
    if (DaysLeft < 0)
        DaysLeft = 0;
    if (MinutesLeft == 60)
        MinutesLeft = 0;
    captions.lblDays->setText(formatHashes(DaysLeft));
    captions.lblHours->setText(QString::number(HoursLeft));
    captions.lblMinutes->setText(QString::number(MinutesLeft));
}

QString formatHashes(double value) {
    const long long whole = std::llround(value);
    return whole == 0 ? QString() : QString::number(whole);
}

} // namespace vacation
