#include "countdown.h"

#include "platform/time/clock.h"

#include <QLabel>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace platform;

namespace vacation {

namespace {

constexpr qint64 MsecsPerMinute = qint64(60) * 1000;
constexpr qint64 MinutesPerDay = qint64(24) * 60;
constexpr qint64 MsecsPerDay = MinutesPerDay * MsecsPerMinute;

// The local wall-clock reading at an instant, as milliseconds on a clock without time zone.
qint64 wallClockAt(qint64 instant) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(instant).toLocalTime();
    return QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch();
}

// The first instant at which the local clock shows start or a later time: the earlier of the two
// when the clocks are put back over it, the moment of the change when they are put forward over it.
qint64 firstInstantAt(const CalendarTime& start) {
    const qint64 wall = QDateTime(start.date, start.time, Qt::UTC).toMSecsSinceEpoch();
    // The zone's offsets a day either side hold every offset the wall-clock time can have.
    std::optional<qint64> first;
    qint64 earliest = wall + MsecsPerDay;
    qint64 latest = wall - MsecsPerDay;
    for (const qint64 probe : {wall - MsecsPerDay, wall, wall + MsecsPerDay}) {
        const qint64 instant = wall - (wallClockAt(probe) - probe);
        if (wallClockAt(instant) == wall)
            first = std::min(first.value_or(instant), instant);
        earliest = std::min(earliest, instant);
        latest = std::max(latest, instant);
    }
    if (first)
        return *first;
    // Skipped: the clock reads less than start at earliest and more at latest, with one jump between.
    while (latest - earliest > 1) {
        const qint64 middle = earliest + (latest - earliest) / 2;
        (wallClockAt(middle) < wall ? earliest : latest) = middle;
    }
    return latest;
}

// Whole minutes from now until the vacation begins, a started minute counted as a whole one; none
// once it has begun.
qint64 minutesUntil(DateValue VacationDate, const QDateTime& now) {
    const qint64 left = firstInstantAt(fromDateValue(VacationDate)) - now.toMSecsSinceEpoch();
    return left <= 0 ? 0 : (left + MsecsPerMinute - 1) / MsecsPerMinute;
}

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
    const QDateTime now = m_clock.now();
    CurrentTime = toDateValue(now);
    const qint64 minutesLeft = minutesUntil(VacationDate, now);
    const qint64 wholeDaysLeft = minutesLeft / MinutesPerDay; // the hours and minutes are shown apart
    DaysLeft = float(wholeDaysLeft);
    HoursLeft = qint16(minutesLeft % MinutesPerDay / 60);
    MinutesLeft = qint16(minutesLeft % 60);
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
