#include "countdown.h"

#include <QLabel>

#include <cmath>

using namespace platform;

namespace vacation {

namespace {

// A count as a screen reader says it, "242 days" or "1 day"; an empty count is none.
QString spokenCount(const QString& count, const QString& unit) {
    const QString number = count.isEmpty() ? QStringLiteral("0") : count;
    return number + QLatin1Char(' ') + unit +
           (number == QLatin1String("1") ? QString() : QStringLiteral("s"));
}

void setSpokenCount(QLabel* label, const QString& unit) {
    const QString name = spokenCount(label->text(), unit);
    if (label->accessibleName() != name)
        label->setAccessibleName(name);
}

} // namespace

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
    setSpokenCount(captions.lblDays, QStringLiteral("day"));
    setSpokenCount(captions.lblHours, QStringLiteral("hour"));
    setSpokenCount(captions.lblMinutes, QStringLiteral("minute"));
}

QString formatHashes(double value) {
    const long long whole = std::llround(value);
    return whole == 0 ? QString() : QString::number(whole);
}

} // namespace vacation
