// Date-time values against calendar dates and times: both ways, at the ends of the range, on both
// sides of 30 December 1899 and on leap days; the text forms; "now" from the clock.
#include "fakeclock.h"

#include "platform/data/variant.h"
#include "platform/error/runtimeerror.h"
#include "platform/time/datetime.h"

#include <QTest>

#include <cmath>
#include <ctime>

using namespace platform;

// Lets Variant serve as a QTest data column, as cdate_data uses it.
Q_DECLARE_METATYPE(platform::Variant)

class TestDateTime : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void outOfRange_data();
    void outOfRange();
    void roundsToTheSecond();
    void isoText_data();
    void isoText();
    void cdate_data();
    void cdate();
    void nowIsLocalWholeSeconds_data();
    void nowIsLocalWholeSeconds();
    void formatsWithMonthNames();
};

void TestDateTime::initTestCase() {
    // The time zone set in main must be in force, or "now" is read in some other zone.
    QCOMPARE(QDateTime(QDate(2026, 12, 14), QTime(12, 0)).offsetFromUtc(), -8 * 3600);
}

// A value counts days from 30 December 1899, with the time of day as the fraction.
void TestDateTime::roundTrip_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<double>("value");
    QTest::newRow("first day") << QDate(1601, 1, 1) << QTime(0, 0) << -109205.0;
    // Before the epoch the time of day still runs forward through the day, but its fraction is
    // added to the magnitude: day -109205 at 23:59:59 gives -109205 - 86399/86400.
    QTest::newRow("first day, last second")
        << QDate(1601, 1, 1) << QTime(23, 59, 59) << -109205.0 - 86399.0 / 86400;
    QTest::newRow("last day") << QDate(9999, 12, 31) << QTime(0, 0) << 2958465.0;
    QTest::newRow("last second") << QDate(9999, 12, 31) << QTime(23, 59, 59) << 2958465.0 + 86399.0 / 86400;
    QTest::newRow("epoch") << QDate(1899, 12, 30) << QTime(0, 0) << 0.0;
    QTest::newRow("epoch noon") << QDate(1899, 12, 30) << QTime(12, 0) << 0.5;
    // 29 December 1899 is day -1 and 06:00 is a quarter of a day, so the value is -1.25, even
    // though that instant lies only 0.75 of a day before the epoch.
    QTest::newRow("day before epoch, 06:00 counts forward") << QDate(1899, 12, 29) << QTime(6, 0) << -1.25;
    QTest::newRow("two days before epoch, 18:00") << QDate(1899, 12, 28) << QTime(18, 0) << -2.75;
    QTest::newRow("day after epoch") << QDate(1899, 12, 31) << QTime(0, 0) << 1.0;
    // 1900 is not a leap year: 31 December 1899 is 1 and 1 January 1900 is 2, and adding the 31
    // days of January and the 28 of February gives 61 for 1 March.
    QTest::newRow("1900 is no leap year") << QDate(1900, 3, 1) << QTime(0, 0) << 61.0;
    QTest::newRow("29 February 2000, 18:00") << QDate(2000, 2, 29) << QTime(18, 0) << 36585.75;
    QTest::newRow("1 March 2000") << QDate(2000, 3, 1) << QTime(0, 0) << 36586.0;
    // A leap day before the epoch checks negative values across 29 February.
    QTest::newRow("29 February 1896") << QDate(1896, 2, 29) << QTime(0, 0) << -1400.0;
    QTest::newRow("24 December 2026") << QDate(2026, 12, 24) << QTime(0, 0) << 46380.0;
}

void TestDateTime::roundTrip() {
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(double, value);
    QCOMPARE(toDateValue(date, time), value);
    const CalendarTime back = fromDateValue(value);
    QCOMPARE(back.date, date);
    QCOMPARE(back.time, time);
    // hourOf and minuteOf read the same fields straight from the value, and every row must count
    // as valid.
    QCOMPARE(hourOf(value), time.hour());
    QCOMPARE(minuteOf(value), time.minute());
    QVERIFY(isValidDateValue(value));
}

void TestDateTime::outOfRange_data() {
    QTest::addColumn<double>("value");
    QTest::newRow("31 December 1600") << -109206.0;
    QTest::newRow("1 January 10000") << 2958466.0;
    // 0.9999999 of a day is about 86399.991 seconds, which rounds to the next whole second and so
    // to 1 January 10000, outside the range.
    QTest::newRow("rounds into 10000") << 2958465.9999999;
    QTest::newRow("not a number") << std::nan("");
    QTest::newRow("infinite") << HUGE_VAL;
}

void TestDateTime::outOfRange() {
    QFETCH(double, value);
    QVERIFY(!isValidDateValue(value));
    // Converting an invalid value throws RuntimeError rather than returning some date.
    QVERIFY_THROWS_EXCEPTION(RuntimeError, fromDateValue(value));
}

void TestDateTime::roundsToTheSecond() {
    // Half a second before midnight belongs to the next day, before and after the epoch alike.
    const CalendarTime after = fromDateValue(1.0 - 0.4 / 86400);
    QCOMPARE(after.date, QDate(1899, 12, 31));
    QCOMPARE(after.time, QTime(0, 0));
    // Day -1 plus 86399.6 seconds is 29 December 23:59:59.6, which rounds up to 30 December 00:00.
    const CalendarTime before = fromDateValue(-1.0 - 86399.6 / 86400);
    QCOMPARE(before.date, QDate(1899, 12, 30));
    QCOMPARE(before.time, QTime(0, 0));
    // toDateValue drops milliseconds instead of rounding them: 14:30:00.999 gives the same value
    // as 14:30.
    QCOMPARE(toDateValue(QDate(2026, 12, 14), QTime(14, 30, 0, 999)),
             toDateValue(QDate(2026, 12, 14), QTime(14, 30)));
}

void TestDateTime::isoText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::newRow("date only") << "2026-12-24" << true << 46380.0;
    QTest::newRow("with time") << "2026-12-24 18:00:00" << true << 46380.75;
    QTest::newRow("T and minutes") << "2026-12-24T06:00" << true << 46380.25;
    // 23:59:59.6 rounds up to the next second, which is midnight of 30 December, value 0.
    QTest::newRow("fraction rounds up across midnight") << "1899-12-29 23:59:59.6" << true << 0.0;
    QTest::newRow("before the epoch") << "1899-12-29 06:00:00" << true << -1.25;
    QTest::newRow("first day") << "1601-01-01" << true << -109205.0;
    QTest::newRow("29 February in a leap year") << "2024-02-29" << true << 45351.0;
    QTest::newRow("29 February in another year") << "2025-02-29" << false << 0.0;
    QTest::newRow("before 1601") << "1600-12-31" << false << 0.0;
    // Hour 24 is rejected rather than read as midnight of the next day.
    QTest::newRow("hour 24") << "2026-12-24 24:00:00" << false << 0.0;
    QTest::newRow("other order") << "24/12/2026" << false << 0.0;
    QTest::newRow("words") << "next summer" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
}

void TestDateTime::isoText() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    // read starts at -1, so a parse that reports success without writing a value shows in the
    // comparison.
    double read = -1;
    QCOMPARE(fromIsoText(text, read), valid);
    if (valid) {
        QCOMPARE(read, value);
        // The text written for a value must parse back to that same value.
        QCOMPARE(fromIsoText(toIsoText(read), read), true);
        QCOMPARE(read, value);
    }
}

// The rows cover each kind of Variant: a date is kept, a number is a count of days and text is
// read as ISO text; Null raises InvalidUseOfNull, and unreadable text or a number past 9999 raises
// TypeMismatch.
void TestDateTime::cdate_data() {
    QTest::addColumn<Variant>("value");
    QTest::addColumn<int>("error");
    QTest::addColumn<double>("date");
    QTest::newRow("date") << Variant::fromDate(46380.75) << 0 << 46380.75;
    QTest::newRow("number of days") << Variant::fromNumber(-1.25) << 0 << -1.25;
    QTest::newRow("ISO text") << Variant::fromText("2026-12-24 18:00:00") << 0 << 46380.75;
    QTest::newRow("Null") << Variant() << int(err::InvalidUseOfNull) << 0.0;
    QTest::newRow("words") << Variant::fromText("next summer") << int(err::TypeMismatch) << 0.0;
    QTest::newRow("number beyond 9999") << Variant::fromNumber(1e10) << int(err::TypeMismatch) << 0.0;
}

void TestDateTime::cdate() {
    QFETCH(Variant, value);
    QFETCH(int, error);
    QFETCH(double, date);
    try {
        QCOMPARE(toDateValue(value), date);
        // Reaching this line means no exception was thrown, which a row allows only when it
        // expects error 0.
        QCOMPARE(error, 0);
    } catch (const RuntimeError& failure) {
        QCOMPARE(failure.number(), error);
        // The error message must name the offending value as Variant::describe gives it.
        QVERIFY2(failure.text().contains(value.describe()), qPrintable(failure.text()));
    }
}

void TestDateTime::nowIsLocalWholeSeconds_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<double>("present");
    QTest::addColumn<double>("today");
    // 14:30:15 is 52215 seconds into the day, 21:59:59 79199 and 05:00 18000.
    QTest::newRow("22:30:15.9 UTC is 14:30:15 that day")
        << QDateTime(QDate(2026, 12, 14), QTime(22, 30, 15, 900), Qt::UTC) << 46370 + 52215.0 / 86400
        << 46370.0;
    // 46387 is 31 December 2026, seven days after 46380 for 24 December; 05:59:59 UTC is 21:59:59
    // PST on that evening.
    QTest::newRow("05:59:59 UTC on New Year's Day is still New Year's Eve")
        << QDateTime(QDate(2027, 1, 1), QTime(5, 59, 59), Qt::UTC) << 46387 + 79199.0 / 86400 << 46387.0;
    // July is in summer time, UTC-7, so 12:00 UTC is 05:00 local time; 46204 is 1 July 2026, 176
    // days before 24 December.
    QTest::newRow("12:00 UTC in July is 05:00 summer time")
        << QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC) << 46204 + 18000.0 / 86400 << 46204.0;
    // The 0.4 seconds are dropped, not rounded, so the present equals midnight exactly.
    QTest::newRow("local midnight and 0.4 seconds")
        << QDateTime(QDate(2026, 12, 15), QTime(0, 0, 0, 400)) << 46371.0 << 46371.0;
}

void TestDateTime::nowIsLocalWholeSeconds() {
    QFETCH(QDateTime, now);
    QFETCH(double, present);
    QFETCH(double, today);
    const FakeClock clock(now);
    // presentTime gives the clock's local time in whole seconds, and today gives the same day with
    // no fraction.
    QCOMPARE(presentTime(clock), present);
    QCOMPARE(platform::today(clock), today);
}

void TestDateTime::formatsWithMonthNames() {
    // The fraction 0.75, which is 18:00, does not move the date that is formatted.
    QCOMPARE(formatDate(37845.75, QStringLiteral("MMMM d, yyyy")), QStringLiteral("August 12, 2003"));
    QCOMPARE(formatDate(-109205.0, QStringLiteral("MMMM d, yyyy")), QStringLiteral("January 1, 1601"));
    // -1.25 is 29 December 1899 at 06:00, so the negative value still formats as that day.
    QCOMPARE(formatDate(-1.25, QStringLiteral("MMMM d, yyyy")), QStringLiteral("December 29, 1899"));
}

int main(int argc, char** argv) {
    // A zone with daylight saving, and English month names, whatever the machine's own settings.
    qputenv("TZ", "America/Los_Angeles");
    tzset();
    qputenv("LC_ALL", "C.UTF-8");
    // A QCoreApplication is enough here, since nothing in these tests uses widgets.
    QCoreApplication app(argc, argv);
    TestDateTime test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datetime.moc"
