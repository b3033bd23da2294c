// The countdown at fixed instants: the time left until the vacation begins, in real time and rounded up
// to a whole minute, as the four captions show it and as a screen reader says it.
#include "fakeclock.h"

#include "vacation/countdown.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <ctime>

using namespace platform;

// Every test function shares the four labels below, so each check reads what the last tick wrote
// into them; eachTickReadsTheClockAndRewritesEveryCaption overwrites them first to prove that a
// tick rewrites every caption.
class TestCountdown : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void atFixedInstants_data();
    void atFixedInstants();
    void eachTickReadsTheClockAndRewritesEveryCaption();
    void saidAsASentence_data();
    void saidAsASentence();
    void hashPattern_data();
    void hashPattern();

private:
    // captions() hands the countdown pointers in the order date, days, hours, minutes; the labels
    // live as long as the test object, so the pointers stay valid across every tick.
    QLabel m_date, m_days, m_hours, m_minutes;
    vacation::Countdown::Captions captions() { return {&m_date, &m_days, &m_hours, &m_minutes}; }
};

void TestCountdown::initTestCase() {
    // The time zone set in main must be in force, or the daylight-saving rows test nothing.
    QCOMPARE(QDateTime(QDate(2026, 3, 8), QTime(12, 0)).offsetFromUtc(), -7 * 3600);
    // Noon on 7 March is in standard time (UTC-8) and noon on 8 March is in summer time (UTC-7); a
    // zone without daylight saving fails one of the two checks.
    QCOMPARE(QDateTime(QDate(2026, 3, 7), QTime(12, 0)).offsetFromUtc(), -8 * 3600);
}

void TestCountdown::atFixedInstants_data() {
    QTest::addColumn<QDateTime>("vacation");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("minutes");
    const QDateTime christmasEve(QDate(2026, 12, 24), QTime(0, 0));
    const QString christmasEveCaption = QStringLiteral("December 24, 2026");
    // Builds a local wall-clock instant, so the rows read as a clock on the wall shows them;
    // seconds and milliseconds are optional for the rows that fall inside a minute.
    const auto at = [](int y, int m, int d, int h, int min, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
    };
    // Builds an instant in UTC, which is needed where a local time is ambiguous: on 1 November
    // 2026, 08:30 UTC is the first 01:30 (PDT, UTC-7) and 09:30 UTC is the second (PST, UTC-8).
    const auto utc = [](int y, int m, int d, int h, int min) {
        return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
    };
    // From 1 August 09:00 to 12 August 00:00 is 10 days and 15 hours; the vacation is not
    // Christmas Eve, so the date caption is checked on a second date.
    QTest::newRow("1 Aug 09:00 to 12 Aug")
        << at(2027, 8, 12, 0, 0) << "August 12, 2027" << at(2027, 8, 1, 9, 0) << "10"
        << "15"
        << "0";
    QTest::newRow("14 Dec 14:30") << christmasEve << christmasEveCaption << at(2026, 12, 14, 14, 30) << "9"
                                  << "9"
                                  << "30";
    QTest::newRow("14 Dec 06:00, a full hour")
        << christmasEve << christmasEveCaption << at(2026, 12, 14, 6, 0) << "9"
        << "18"
        << "0";
    QTest::newRow("14 Dec 12:00, half a day")
        << christmasEve << christmasEveCaption << at(2026, 12, 14, 12, 0) << "9"
        << "12"
        << "0";
    QTest::newRow("14 Dec midnight") << christmasEve << christmasEveCaption << at(2026, 12, 14, 0, 0) << "10"
                                     << "0"
                                     << "0";
    // One second before 14:30 leaves 9 days, 9 hours, 30 minutes and 1 second; the started minute
    // counts whole, which gives 31.
    QTest::newRow("14 Dec 14:29:59, a started minute counts whole")
        << christmasEve << christmasEveCaption << at(2026, 12, 14, 14, 29, 59) << "9"
        << "9"
        << "31";
    QTest::newRow("14 Dec 14:30:50, ten seconds into a minute")
        << christmasEve << christmasEveCaption << at(2026, 12, 14, 14, 30, 50) << "9"
        << "9"
        << "30";
    // Thirty seconds past midnight leaves 9 days, 23 hours, 59 minutes and 30 seconds; rounding up
    // to the minute carries through the hours into the days, which gives 10, 0 and 0.
    QTest::newRow("14 Dec 00:00:30, rounded up to whole days")
        << christmasEve << christmasEveCaption << at(2026, 12, 14, 0, 0, 30) << "10"
        << "0"
        << "0";
    QTest::newRow("14 Dec 23:59:30") << christmasEve << christmasEveCaption << at(2026, 12, 14, 23, 59, 30)
                                     << "9"
                                     << "0"
                                     << "1";
    // Under a day the days caption is blank rather than "0", while the hours and minutes captions
    // still show "0" when they are zero.
    QTest::newRow("23 Dec 10:00, under a day")
        << christmasEve << christmasEveCaption << at(2026, 12, 23, 10, 0) << ""
        << "14"
        << "0";
    QTest::newRow("23 Dec 14:30") << christmasEve << christmasEveCaption << at(2026, 12, 23, 14, 30) << ""
                                  << "9"
                                  << "30";
    QTest::newRow("23 Dec 23:00, the last hour")
        << christmasEve << christmasEveCaption << at(2026, 12, 23, 23, 0) << ""
        << "1"
        << "0";
    QTest::newRow("23 Dec 23:59, the last minute")
        << christmasEve << christmasEveCaption << at(2026, 12, 23, 23, 59) << ""
        << "0"
        << "1";
    // Even one millisecond left rounds up to a whole minute; only the start itself reads 0
    // minutes.
    QTest::newRow("23 Dec 23:59:59.999, a millisecond left")
        << christmasEve << christmasEveCaption << at(2026, 12, 23, 23, 59, 59, 999) << ""
        << "0"
        << "1";
    QTest::newRow("24 Dec midnight, the moment itself")
        << christmasEve << christmasEveCaption << at(2026, 12, 24, 0, 0) << ""
        << "0"
        << "0";
    // Once the start has passed, every count stays at zero instead of going negative.
    QTest::newRow("24 Dec 00:00:01, begun")
        << christmasEve << christmasEveCaption << at(2026, 12, 24, 0, 0, 1) << ""
        << "0"
        << "0";
    QTest::newRow("24 Dec 14:30, begun")
        << christmasEve << christmasEveCaption << at(2026, 12, 24, 14, 30) << ""
        << "0"
        << "0";
    // No 29 February falls between the two dates, so the year is 365 days; less 9 hours and 15
    // minutes, that leaves 364 days, 14 hours and 45 minutes.
    QTest::newRow("24 Dec 2025 09:15, a year")
        << christmasEve << christmasEveCaption << at(2025, 12, 24, 9, 15) << "364"
        << "14"
        << "45";
    // From 14 December 2026 to 1 January 2027 is 18 days, and 2027, 2028 (a leap year) and 2029
    // add 1096 days, which gives 1114.
    QTest::newRow("over three years")
        << at(2030, 1, 1, 0, 0) << "January 1, 2030" << at(2026, 12, 14, 0, 0) << "1114"
        << "0"
        << "0";
    // A start with a time of day still shows only its date in the caption. From 08:15:20 two days
    // before, 2 days, 9 hours, 14 minutes and 40 seconds remain, and the minutes round up to 15.
    QTest::newRow("vacation at 17:30 from 22 Dec 08:15:20")
        << at(2026, 12, 24, 17, 30) << christmasEveCaption << at(2026, 12, 22, 8, 15, 20) << "2"
        << "9"
        << "15";
    QTest::newRow("vacation at 18:00 from 06:00 that day")
        << at(2026, 12, 24, 18, 0) << christmasEveCaption << at(2026, 12, 24, 6, 0) << ""
        << "12"
        << "0";
    QTest::newRow("long past") << at(2003, 8, 12, 0, 0) << "August 12, 2003" << at(2026, 12, 14, 23, 0) << ""
                               << "0"
                               << "0";
    // Real time across the changes of 8 March 2026 (02:00 PST becomes 03:00 PDT) and 1 November 2026
    // (02:00 PDT becomes 01:00 PST): the wall clock's difference is an hour off.
    QTest::newRow("spring forward, noon after the change")
        << at(2026, 3, 9, 0, 0) << "March 9, 2026" << utc(2026, 3, 8, 19, 0) << ""
        << "12"
        << "0";
    // 01:30 PST is 09:30 UTC, and midnight starting 9 March, in PDT, is 07:00 UTC. So 21 hours and
    // 30 minutes remain in real time, where the wall clocks differ by 22 hours and 30 minutes.
    QTest::newRow("spring forward, 01:30 before the change")
        << at(2026, 3, 9, 0, 0) << "March 9, 2026" << utc(2026, 3, 8, 9, 30) << ""
        << "21"
        << "30";
    // The fortnight loses the skipped hour: 13 days and 12 hours by the wall clock are 13 days and
    // 11 hours in real time.
    QTest::newRow("spring forward, a fortnight across it")
        << at(2026, 3, 15, 0, 0) << "March 15, 2026" << at(2026, 3, 1, 12, 0) << "13"
        << "11"
        << "0";
    // The first 01:30 is 08:30 UTC, and midnight starting 2 November, in PST, is 08:00 UTC the
    // next day, so 23 hours and 30 minutes remain; the second 01:30 below shows the same wall time
    // an hour later.
    QTest::newRow("fall back, first 01:30")
        << at(2026, 11, 2, 0, 0) << "November 2, 2026" << utc(2026, 11, 1, 8, 30) << ""
        << "23"
        << "30";
    QTest::newRow("fall back, second 01:30")
        << at(2026, 11, 2, 0, 0) << "November 2, 2026" << utc(2026, 11, 1, 9, 30) << ""
        << "22"
        << "30";
    // The fortnight gains the repeated hour: 13 days and 12 hours by the wall clock are 13 days
    // and 13 hours in real time.
    QTest::newRow("fall back, a fortnight across it")
        << at(2026, 11, 8, 0, 0) << "November 8, 2026" << at(2026, 10, 25, 12, 0) << "13"
        << "13"
        << "0";
    // A start the clocks skip begins when they jump over it; one they pass twice, at the first.
    QTest::newRow("vacation at 02:30, skipped, from 01:00")
        << at(2026, 3, 8, 2, 30) << "March 8, 2026" << utc(2026, 3, 8, 9, 0) << ""
        << "1"
        << "0";
    // The start is taken at the first 01:30, which is 08:30 UTC, so from 00:30 PDT (07:30 UTC) one
    // hour is left.
    QTest::newRow("vacation at 01:30, passed twice, from 00:30")
        << at(2026, 11, 1, 1, 30) << "November 1, 2026" << utc(2026, 11, 1, 7, 30) << ""
        << "1"
        << "0";
    // The second 01:00 is 09:00 UTC, which comes after the first 01:30 at 08:30 UTC, so the
    // vacation has already begun and every count is zero.
    QTest::newRow("vacation at 01:30, passed twice, from the second 01:00")
        << at(2026, 11, 1, 1, 30) << "November 1, 2026" << utc(2026, 11, 1, 9, 0) << ""
        << "0"
        << "0";
}

void TestCountdown::atFixedInstants() {
    QFETCH(QDateTime, vacation);
    QFETCH(QString, caption);
    QFETCH(QDateTime, now);
    QFETCH(QString, days);
    QFETCH(QString, hours);
    QFETCH(QString, minutes);
    // The countdown reads the time from the clock it is given, so a FakeClock fixed at the row's
    // instant makes a single tick deterministic.
    FakeClock clock(now);
    vacation::Countdown countdown(clock);
    // The vacation goes in as a local date-time value, so the way the countdown maps that value
    // back to real time decides the skipped and doubled rows.
    const DateValue vacationDate = toDateValue(vacation.date(), vacation.time());
    countdown.Timer1_Timer(vacationDate, captions());

    QCOMPARE(m_date.text(), caption);
    QCOMPARE(m_days.text(), days);
    QCOMPARE(m_hours.text(), hours);
    QCOMPARE(m_minutes.text(), minutes);
    // A blank days caption converts to 0 with toFloat, so under a day DaysLeft must be 0 even
    // though its caption shows nothing.
    QCOMPARE(countdown.DaysLeft, days.toFloat());
    // HoursLeft and MinutesLeft are 16-bit, so the expected texts are converted to qint16 to give
    // both sides of the comparison the same type.
    QCOMPARE(countdown.HoursLeft, qint16(hours.toShort()));
    QCOMPARE(countdown.MinutesLeft, qint16(minutes.toShort()));
}

void TestCountdown::eachTickReadsTheClockAndRewritesEveryCaption() {
    FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(14, 30)));
    vacation::Countdown countdown(clock);
    const DateValue christmasEve = toDateValue(QDate(2026, 12, 24));
    countdown.Timer1_Timer(christmasEve, captions());
    QCOMPARE(m_date.text(), QStringLiteral("December 24, 2026"));

    for (QLabel* label : {&m_date, &m_days, &m_hours, &m_minutes})
        label->setText(QStringLiteral("stale"));
    // At 14:31:05 the time left is 9 days, 9 hours, 28 minutes and 55 seconds, which rounds up to
    // 29 minutes.
    clock.set(QDateTime(QDate(2026, 12, 14), QTime(14, 31, 5)));
    countdown.Timer1_Timer(christmasEve, captions());
    QCOMPARE(QStringList({m_date.text(), m_days.text(), m_hours.text(), m_minutes.text()}),
             QStringList({"December 24, 2026", "9", "9", "29"}));
    // CurrentTime keeps the clock reading that the tick used, to the second.
    QCOMPARE(countdown.CurrentTime, toDateValue(QDate(2026, 12, 14), QTime(14, 31, 5)));

    // The vacation date comes with each tick rather than being kept from the first one, so a new
    // date changes the caption; from 14 December to 15 January is 31 days and some hours.
    countdown.Timer1_Timer(toDateValue(QDate(2027, 1, 15)), captions());
    QCOMPARE(m_date.text(), QStringLiteral("January 15, 2027"));
    QCOMPARE(m_days.text(), QStringLiteral("31"));
}

void TestCountdown::saidAsASentence_data() {
    QTest::addColumn<QDateTime>("vacation");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("sentence");
    const auto at = [](int y, int m, int d, int h, int min) {
        return QDateTime(QDate(y, m, d), QTime(h, min));
    };
    // From 12 December 19:20 PST to 12 August 00:00 PDT the wall clocks give 242 days, 4 hours and
    // 40 minutes; the hour skipped in March makes it 3 hours in real time.
    QTest::newRow("plural, across the spring change")
        << at(2027, 8, 12, 0, 0) << at(2026, 12, 12, 19, 20) << "242 days, 3 hours, 40 minutes";
    QTest::newRow("singular") << at(2026, 12, 25, 0, 0) << at(2026, 12, 23, 22, 59)
                              << "1 day, 1 hour, 1 minute";
    QTest::newRow("at midnight") << at(2026, 12, 24, 0, 0) << at(2026, 12, 22, 0, 0)
                                 << "2 days, 0 hours, 0 minutes";
    // The days caption is blank here, yet its spoken name still says "0 days".
    QTest::newRow("under a day: the empty count is none")
        << at(2026, 12, 24, 0, 0) << at(2026, 12, 23, 14, 30) << "0 days, 9 hours, 30 minutes";
    QTest::newRow("passed") << at(2003, 8, 12, 0, 0) << at(2026, 12, 14, 23, 0)
                            << "0 days, 0 hours, 0 minutes";
}

void TestCountdown::saidAsASentence() {
    QFETCH(QDateTime, vacation);
    QFETCH(QDateTime, now);
    QFETCH(QString, sentence);
    // A tick at another instant first: every tick names the counts afresh.
    FakeClock clock(QDateTime(QDate(2026, 6, 1), QTime(12, 34)));
    vacation::Countdown countdown(clock);
    const DateValue vacationDate = toDateValue(vacation.date(), vacation.time());
    // The first tick counts toward another date, so the names must be rewritten by the second tick
    // to match the sentence.
    countdown.Timer1_Timer(toDateValue(QDate(2026, 6, 20)), captions());
    clock.set(now);
    countdown.Timer1_Timer(vacationDate, captions());

    QStringList said;
    // Each count's accessible name carries its number with the unit word, singular for 1, which
    // the caption text lacks; the three names joined with commas make the sentence.
    for (QLabel* count : {&m_days, &m_hours, &m_minutes})
        said << QAccessible::queryAccessibleInterface(count)->text(QAccessible::Name);
    QCOMPARE(said.join(QStringLiteral(", ")), sentence);
}

void TestCountdown::hashPattern_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // formatHashes gives an empty string for any value that rounds to zero, which is why the days
    // caption goes blank under a day.
    QTest::newRow("zero is empty") << 0.0 << "";
    QTest::newRow("below half is empty") << 0.49 << "";
    QTest::newRow("half rounds away from zero") << 0.5 << "1";
    QTest::newRow("9.49") << 9.49 << "9";
    // Halves round away from zero, not to even: 9.5 gives 10 and 10.5 gives 11, where rounding to
    // even would give 10 for both.
    QTest::newRow("9.5") << 9.5 << "10";
    QTest::newRow("10.5") << 10.5 << "11";
    // 2958465 is the date value of 31 December 9999 in the date-time tests, and all seven digits
    // are kept.
    QTest::newRow("all digits") << 2958465.0 << "2958465";
}

void TestCountdown::hashPattern() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(vacation::formatHashes(value), text);
}

int main(int argc, char** argv) {
    // A zone with daylight saving, and English month names, whatever the machine's own settings.
    qputenv("TZ", "America/Los_Angeles");
    // tzset makes the C library read the new TZ before the application starts and any local time
    // is computed.
    tzset();
    qputenv("LC_ALL", "C.UTF-8");
    // This is a QApplication, not a QCoreApplication, because the captions are QLabel widgets
    // whose accessible names are queried.
    QApplication app(argc, argv);
    TestCountdown test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_countdown.moc"
