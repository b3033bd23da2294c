// The countdown at fixed instants: the days to the vacation date and the hours and minutes to the
// next midnight, as the four captions show them and as a screen reader says them.
#include "fakeclock.h"

#include "vacation/countdown.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <ctime>

using namespace platform;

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
    QLabel m_date, m_days, m_hours, m_minutes;
    vacation::Countdown::Captions captions() { return {&m_date, &m_days, &m_hours, &m_minutes}; }
};

void TestCountdown::initTestCase() {
    // The time zone set in main must be in force, or the daylight-saving rows test nothing.
    QCOMPARE(QDateTime(QDate(2026, 3, 8), QTime(12, 0)).offsetFromUtc(), -7 * 3600);
    QCOMPARE(QDateTime(QDate(2026, 3, 7), QTime(12, 0)).offsetFromUtc(), -8 * 3600);
}

void TestCountdown::atFixedInstants_data() {
    QTest::addColumn<QDateTime>("vacation");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<float>("daysLeft");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("minutes");
    const QDateTime christmasEve(QDate(2026, 12, 24), QTime(0, 0));
    const auto at = [](int y, int m, int d, int h, int min, int s = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, min, s));
    };
    QTest::newRow("14 Dec 14:30") << christmasEve << "December 24, 2026" << at(2026, 12, 14, 14, 30)
                                  << 9.395833f << "9"
                                  << "9"
                                  << "30";
    QTest::newRow("14 Dec 06:00") << christmasEve << "December 24, 2026" << at(2026, 12, 14, 6, 0) << 9.75f
                                  << "10"
                                  << "17"
                                  << "0";
    QTest::newRow("14 Dec 12:00, half rounds up")
        << christmasEve << "December 24, 2026" << at(2026, 12, 14, 12, 0) << 9.5f << "10"
        << "11"
        << "0";
    QTest::newRow("14 Dec midnight") << christmasEve << "December 24, 2026" << at(2026, 12, 14, 0, 0) << 10.0f
                                     << "10"
                                     << "23"
                                     << "0";
    QTest::newRow("14 Dec 23:59:30") << christmasEve << "December 24, 2026" << at(2026, 12, 14, 23, 59, 30)
                                     << 9.000347f << "9"
                                     << "0"
                                     << "1";
    QTest::newRow("23 Dec 10:00") << christmasEve << "December 24, 2026" << at(2026, 12, 23, 10, 0)
                                  << 0.583333f << "1"
                                  << "13"
                                  << "0";
    QTest::newRow("23 Dec 14:30, under half a day")
        << christmasEve << "December 24, 2026" << at(2026, 12, 23, 14, 30) << 0.395833f << ""
        << "9"
        << "30";
    QTest::newRow("24 Dec 14:30, passed")
        << christmasEve << "December 24, 2026" << at(2026, 12, 24, 14, 30) << 0.0f << ""
        << "9"
        << "30";
    QTest::newRow("24 Dec 2025 09:15, a year")
        << christmasEve << "December 24, 2026" << at(2025, 12, 24, 9, 15) << 364.6146f << "365"
        << "14"
        << "45";
    QTest::newRow("over three years")
        << at(2030, 1, 1, 0, 0) << "January 1, 2030" << at(2026, 12, 14, 0, 0) << 1114.0f << "1114"
        << "23"
        << "0";
    QTest::newRow("vacation at 18:00, only days move")
        << at(2026, 12, 24, 18, 0) << "December 24, 2026" << at(2026, 12, 24, 6, 0) << 0.5f << "1"
        << "17"
        << "0";
    QTest::newRow("long past") << at(2003, 8, 12, 0, 0) << "August 12, 2003" << at(2026, 12, 14, 23, 0)
                               << 0.0f << ""
                               << "0"
                               << "0";
    // Wall-clock arithmetic: from noon on the day the clocks go forward, midnight is 11 hours
    // away but the date-time values differ by half a day.
    QTest::newRow("spring forward, noon")
        << at(2026, 3, 9, 0, 0) << "March 9, 2026" << QDateTime(QDate(2026, 3, 8), QTime(19, 0), Qt::UTC)
        << 0.5f << "1"
        << "11"
        << "0";
    QTest::newRow("spring forward, 01:30 before the change")
        << at(2026, 3, 9, 0, 0) << "March 9, 2026" << QDateTime(QDate(2026, 3, 8), QTime(9, 30), Qt::UTC)
        << 0.9375f << "1"
        << "22"
        << "30";
    QTest::newRow("fall back, second 01:30")
        << at(2026, 11, 2, 0, 0) << "November 2, 2026" << QDateTime(QDate(2026, 11, 1), QTime(9, 30), Qt::UTC)
        << 0.9375f << "1"
        << "22"
        << "30";
}

void TestCountdown::atFixedInstants() {
    QFETCH(QDateTime, vacation);
    QFETCH(QString, caption);
    QFETCH(QDateTime, now);
    QFETCH(float, daysLeft);
    QFETCH(QString, days);
    QFETCH(QString, hours);
    QFETCH(QString, minutes);
    FakeClock clock(now);
    vacation::Countdown countdown(clock);
    const DateValue vacationDate = toDateValue(vacation.date(), vacation.time());
    countdown.Timer1_Timer(vacationDate, captions());

    QCOMPARE(m_date.text(), caption);
    QVERIFY2(std::abs(countdown.DaysLeft - daysLeft) < 1e-5f,
             qPrintable(QString::number(countdown.DaysLeft)));
    QCOMPARE(m_days.text(), days);
    QCOMPARE(m_hours.text(), hours);
    QCOMPARE(m_minutes.text(), minutes);
    QCOMPARE(countdown.HoursLeft, qint16(hours.toShort()));
}

void TestCountdown::eachTickReadsTheClockAndRewritesEveryCaption() {
    FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(14, 30)));
    vacation::Countdown countdown(clock);
    const DateValue christmasEve = toDateValue(QDate(2026, 12, 24));
    countdown.Timer1_Timer(christmasEve, captions());
    QCOMPARE(m_date.text(), QStringLiteral("December 24, 2026"));

    for (QLabel* label : {&m_date, &m_days, &m_hours, &m_minutes})
        label->setText(QStringLiteral("stale"));
    clock.set(QDateTime(QDate(2026, 12, 14), QTime(14, 31, 5)));
    countdown.Timer1_Timer(christmasEve, captions());
    QCOMPARE(QStringList({m_date.text(), m_days.text(), m_hours.text(), m_minutes.text()}),
             QStringList({"December 24, 2026", "9", "9", "29"}));
    QCOMPARE(countdown.CurrentTime, toDateValue(QDate(2026, 12, 14), QTime(14, 31, 5)));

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
    QTest::newRow("plural") << at(2027, 8, 12, 0, 0) << at(2026, 12, 12, 19, 20)
                            << "242 days, 4 hours, 40 minutes";
    QTest::newRow("singular") << at(2026, 12, 25, 0, 0) << at(2026, 12, 23, 22, 59)
                              << "1 day, 1 hour, 1 minute";
    QTest::newRow("at midnight") << at(2026, 12, 24, 0, 0) << at(2026, 12, 22, 0, 0)
                                 << "2 days, 23 hours, 0 minutes";
    QTest::newRow("under half a day: the empty count is none")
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
    countdown.Timer1_Timer(toDateValue(QDate(2026, 6, 20)), captions());
    clock.set(now);
    countdown.Timer1_Timer(vacationDate, captions());

    QStringList said;
    for (QLabel* count : {&m_days, &m_hours, &m_minutes})
        said << QAccessible::queryAccessibleInterface(count)->text(QAccessible::Name);
    QCOMPARE(said.join(QStringLiteral(", ")), sentence);
}

void TestCountdown::hashPattern_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero is empty") << 0.0 << "";
    QTest::newRow("below half is empty") << 0.49 << "";
    QTest::newRow("half rounds away from zero") << 0.5 << "1";
    QTest::newRow("9.49") << 9.49 << "9";
    QTest::newRow("9.5") << 9.5 << "10";
    QTest::newRow("10.5") << 10.5 << "11";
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
    tzset();
    qputenv("LC_ALL", "C.UTF-8");
    QApplication app(argc, argv);
    TestCountdown test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_countdown.moc"
