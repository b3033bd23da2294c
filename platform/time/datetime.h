#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace platform {

class Clock;

// The date-time value: days since 30 December 1899, 00:00, local wall-clock time. The integer part
// counts days (backwards for dates before 30 December 1899) and the fraction is the time of day,
// always counted forward: -1.25 is 29 December 1899, 06:00. Calendar conversions resolve to whole
// seconds.
using DateValue = double;

// A calendar date and a wall-clock time of day, with no time zone attached: a date-time value may
// name a time that the local zone skips at a daylight-saving change.
struct CalendarTime {
    QDate date;
    QTime time;
};

// 1 January 1601 .. 31 December 9999, the dates the program handles.
QDate firstDate();
QDate lastDate();
// True for a value whose date, to the second, lies in firstDate()..lastDate().
bool isValidDateValue(double value);

// Seconds of the time are kept, milliseconds dropped.
DateValue toDateValue(const QDate& date, const QTime& time = QTime(0, 0));
// The wall-clock date and time of an instant, in the local time zone.
DateValue toDateValue(const QDateTime& instant);
// Rounded to the nearest second. Throws a run-time error (type mismatch) for an invalid value.
CalendarTime fromDateValue(DateValue value);

// The present local date and time on the clock, in whole seconds.
DateValue presentTime(const Clock& clock);
// Today's date on the clock, with no time of day.
DateValue today(const Clock& clock);

int hourOf(DateValue value);
int minuteOf(DateValue value);

// Formats with a date pattern ("MMMM d, yyyy"), month and day names from the user's locale.
QString formatDate(DateValue value, const QString& pattern);

// "YYYY-MM-DD HH:MM:SS", the form in which dates are stored.
QString toIsoText(DateValue value);
// Reads "YYYY-MM-DD" with an optional time "HH:MM" or "HH:MM:SS" (fraction allowed) after a blank
// or a "T". Returns false for any other text or a date outside 1601-9999.
bool fromIsoText(const QString& text, DateValue& value);

} // namespace platform
