/*
 * Converts between the double date-time value and calendar dates and times, in whole seconds, and
 * refuses values outside 1601-9999. fromDateValue is the one way back from a value, so the hour,
 * minute, formatting and ISO readers all share its range check and rounding.
 */
#include "datetime.h"

#include "clock.h"
#include "platform/error/runtimeerror.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace platform {

namespace {
constexpr qint64 SecondsPerDay = 86400;

QDate epoch() {
    return QDate(1899, 12, 30);
}

int secondsOfDay(const QTime& time) {
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}
} // namespace

QDate firstDate() {
    return QDate(1601, 1, 1);
}
QDate lastDate() {
    return QDate(9999, 12, 31);
}

bool isValidDateValue(double value) {
    // The fraction counts forward on both sides of the epoch, so the first day's values run from
    // its integer part towards the one below it, and the last day's stop short of the next day.
    const double first = double(epoch().daysTo(firstDate()));
    const double afterLast = double(epoch().daysTo(lastDate()) + 1);
    // Example: 1 January 1601 is day -109205, so its values lie in (-109206, -109205]. 31 December
    // 9999 is day 2958465, and a value within half a second of 2958466 is refused because rounding
    // would carry it into the year 10000.
    return std::isfinite(value) && value > first - 1 && value < afterLast - 0.5 / SecondsPerDay;
}

DateValue toDateValue(const QDate& date, const QTime& time) {
    const double days = double(epoch().daysTo(date));
    const double fraction = double(secondsOfDay(time)) / SecondsPerDay;
    // Before the epoch the fraction is subtracted: 29 December 1899, 06:00 is day -1 with fraction
    // 0.25, giving -1.25. Day 0 counts as positive.
    return days >= 0 ? days + fraction : days - fraction;
}

DateValue toDateValue(const QDateTime& instant) {
    const QDateTime local = instant.toLocalTime();
    return toDateValue(local.date(), local.time());
}

CalendarTime fromDateValue(DateValue value) {
    if (!isValidDateValue(value))
        throw RuntimeError(err::TypeMismatch,
                           QStringLiteral("%1 is not a date between 1601 and 9999").arg(value, 0, 'g', 17));
    const double days = std::trunc(value);
    // On either side of the epoch, the size of the fraction is the time of day, and llround takes
    // it to the nearest second.
    qint64 seconds = std::llround(std::fabs(value - days) * SecondsPerDay);
    QDate date = epoch().addDays(qint64(days));
    // Rounding can reach a whole day: 0.9999999 is 86399.99 seconds, which rounds to 86400, so the
    // value becomes midnight of 31 December 1899.
    if (seconds >= SecondsPerDay) {
        date = date.addDays(1);
        seconds -= SecondsPerDay;
    }
    return {date, QTime(0, 0).addSecs(int(seconds))};
}

DateValue presentTime(const Clock& clock) {
    const QDateTime local = clock.now().toLocalTime();
    const QTime time = local.time();
    return toDateValue(local.date(), QTime(time.hour(), time.minute(), time.second()));
}

DateValue today(const Clock& clock) {
    return toDateValue(clock.now().toLocalTime().date());
}

int hourOf(DateValue value) {
    return fromDateValue(value).time.hour();
}

int minuteOf(DateValue value) {
    return fromDateValue(value).time.minute();
}

QString formatDate(DateValue value, const QString& pattern) {
    return QLocale::system().toString(fromDateValue(value).date, pattern);
}

QString toIsoText(DateValue value) {
    const CalendarTime parts = fromDateValue(value);
    return parts.date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           parts.time.toString(QStringLiteral("HH:mm:ss"));
}

bool fromIsoText(const QString& text, DateValue& value) {
    static const QRegularExpression iso(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?)?$)"));
    const QRegularExpressionMatch match = iso.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).toInt();
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return false;
    qint64 seconds = hour * 3600 + minute * 60 + second;
    // Half a second or more rounds up: 23:59:59.5 on 31 December becomes 00:00:00 on 1 January.
    // The range check comes after this, so 9999-12-31 23:59:59.5 is refused.
    if (QStringLiteral("0.%1").arg(match.captured(7)).toDouble() >= 0.5 && ++seconds == SecondsPerDay) {
        date = date.addDays(1);
        seconds = 0;
    }
    if (date < firstDate() || date > lastDate())
        return false;
    value = toDateValue(date, QTime(0, 0).addSecs(int(seconds)));
    return true;
}

} // namespace platform
