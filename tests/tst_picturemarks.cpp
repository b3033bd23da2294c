// The words that tell a picture's age: the time it was made, how long ago, since when it is unchanged,
// and the line a screen reader is given; in local time, with English month names whatever the locale.
#include "camera/picturemarks.h"

#include <QLocale>
#include <QTest>

#include <ctime>

using namespace camera;

namespace {

// Builds a time in the process's local zone, which is the default for a QDateTime made from a date
// and a time. initTestCase sets that zone to UTC+9:30, and seconds default to zero.
QDateTime local(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

} // namespace

// Each _data slot lists rows of a made time, a now time and the expected text; the slot of the
// same name fetches one row and compares.
class TestPictureMarks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void madeText_data();
    void madeText();
    void agoText_data();
    void agoText();
    void ageLines_data();
    void ageLines();
};

// Runs once before any test, so the zone and the locale hold for every row.
void TestPictureMarks::initTestCase() {
    // Local time nine and a half hours ahead of UTC, so that a time shown in its own zone
    // instead of the local one shows another hour and, late in the day, another date.
    qputenv("TZ", "QZT-9:30");
    // Makes the C library reread TZ; without it the local offset could stay the one the process
    // started with, and the check below would fail.
    tzset();
    // The POSIX sign is inverted, so "-9:30" means ahead of UTC: 9 * 3600 + 1800 = 34200 seconds.
    QCOMPARE(local(2026, 12, 13, 9, 0).offsetFromUtc(), 9 * 3600 + 1800);
    // The month names are English whatever the user's locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestPictureMarks::madeText_data() {
    QTest::addColumn<QDateTime>("made");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");
    // now is 13 Dec 2026 09:00 local; a time earlier the same local day shows only hours and
    // minutes, its seconds dropped.
    const QDateTime now = local(2026, 12, 13, 9, 0);
    QTest::newRow("earlier today") << local(2026, 12, 13, 8, 57, 40) << now << "08:57";
    QTest::newRow("at midnight today") << local(2026, 12, 13, 0, 0) << now << "00:00";
    QTest::newRow("yesterday, a minute before midnight")
        << local(2026, 12, 12, 23, 59) << now << "12 Dec 23:59";
    QTest::newRow("earlier this year") << local(2026, 1, 2, 7, 5) << now << "2 Jan 07:05";
    // 20:00 UTC plus 9:30 is 05:30 on 13 Dec locally, the same day as now, so no date is shown.
    QTest::newRow("given in UTC, shown on the local day")
        << QDateTime(QDate(2026, 12, 12), QTime(20, 0), Qt::UTC) << now << "05:30";
    // 10:00 UTC plus 9:30 is 19:30 on 12 Dec locally, the day before, so the date is given.
    QTest::newRow("given in UTC, on the local day before")
        << QDateTime(QDate(2026, 12, 12), QTime(10, 0), Qt::UTC) << now << "12 Dec 19:30";
    // now is 12 Dec 23:30 in UTC, but the day is judged in local time, where both times fall on 13
    // Dec.
    QTest::newRow("now given in UTC, on the day before in UTC")
        << local(2026, 12, 13, 8, 57) << local(2026, 12, 13, 9, 0).toUTC() << "08:57";
    // 16 Mar 2026 is 300 calendar days before 10 Jan 2027 and still shows no year; 15 Mar, 301
    // days back, does.
    const QDateTime newYear = local(2027, 1, 10, 12, 0);
    QTest::newRow("last year, 300 days back") << local(2026, 3, 16, 18, 45) << newYear << "16 Mar 18:45";
    QTest::newRow("last year, 301 days back") << local(2026, 3, 15, 18, 45) << newYear << "15 Mar 2026 18:45";
    QTest::newRow("two years back") << local(2024, 12, 11, 14, 2) << now << "11 Dec 2024 14:02";
    // Times after now, as from a server whose clock runs ahead, follow the same rule: the same
    // local day shows the time only, another day the date, and a year ahead the year.
    QTest::newRow("a server's clock ahead, today") << local(2026, 12, 13, 9, 2) << now << "09:02";
    QTest::newRow("a server's clock ahead, past midnight")
        << local(2026, 12, 14, 0, 1) << local(2026, 12, 13, 23, 59) << "14 Dec 00:01";
    QTest::newRow("a server's clock ahead, into the new year")
        << local(2027, 1, 1, 0, 0, 30) << local(2026, 12, 31, 23, 59) << "1 Jan 00:00";
    QTest::newRow("a server's clock a year ahead") << local(2027, 12, 1, 14, 0) << now << "1 Dec 2027 14:00";
    // An invalid time gives an empty string.
    QTest::newRow("an unknown time") << QDateTime() << now << "";
}

void TestPictureMarks::madeText() {
    QFETCH(QDateTime, made);
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QCOMPARE(camera::madeText(made, now), text);
}

void TestPictureMarks::agoText_data() {
    QTest::addColumn<QDateTime>("made");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");
    const QDateTime now = local(2026, 12, 13, 9, 0);
    // Under 60 seconds reads "just now"; whole units are counted down, so 239 s is 3 minutes, and
    // a count of 1 takes the singular.
    QTest::newRow("59 seconds") << now.addSecs(-59) << now << "just now";
    QTest::newRow("a minute") << now.addSecs(-60) << now << "1 minute ago";
    QTest::newRow("3 minutes 59 seconds") << now.addSecs(-239) << now << "3 minutes ago";
    QTest::newRow("59 minutes 59 seconds") << now.addSecs(-3599) << now << "59 minutes ago";
    // The unit changes exactly at 3600 s and again at 86400 s.
    QTest::newRow("60 minutes") << now.addSecs(-3600) << now << "1 hour ago";
    QTest::newRow("2 hours 59 minutes") << now.addSecs(-(3 * 3600 - 60)) << now << "2 hours ago";
    QTest::newRow("23 hours 59 minutes") << now.addSecs(-(24 * 3600 - 60)) << now << "23 hours ago";
    QTest::newRow("24 hours") << now.addSecs(-24 * 3600) << now << "1 day ago";
    QTest::newRow("3 days 23 hours") << now.addSecs(-(4 * 24 - 1) * 3600) << now << "3 days ago";
    // The difference is taken between instants, so a UTC time three minutes back still reads 3
    // minutes.
    QTest::newRow("given in UTC") << now.addSecs(-180).toUTC() << now << "3 minutes ago";
    // Any time after now, even a day ahead, reads "just now" rather than a negative age.
    QTest::newRow("a server's clock 90 seconds ahead") << now.addSecs(90) << now << "just now";
    QTest::newRow("a server's clock a day ahead") << now.addDays(1) << now << "just now";
    QTest::newRow("an unknown time") << QDateTime() << now << "";
}

void TestPictureMarks::agoText() {
    QFETCH(QDateTime, made);
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QCOMPARE(camera::agoText(made, now), text);
}

void TestPictureMarks::ageLines_data() {
    QTest::addColumn<QDateTime>("made");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("unchanged");
    QTest::addColumn<QString>("description");
    const QDateTime now = local(2026, 12, 13, 14, 5);
    // Both lines reuse the made text; the description adds the age after a comma, here 14:02
    // against a now of 14:05.
    QTest::newRow("today") << local(2026, 12, 13, 14, 2) << now << "unchanged since 14:02"
                           << "picture from 14:02, 3 minutes ago";
    // 11 Dec 14:02 to 12 Dec 15:00 is 1 day 58 minutes: one day in the age, and a date in the made
    // text.
    QTest::newRow("another day") << local(2026, 12, 11, 14, 2) << local(2026, 12, 12, 15, 0)
                                 << "unchanged since 11 Dec 14:02"
                                 << "picture from 11 Dec 14:02, 1 day ago";
    // 11 Dec 2025 to 13 Dec 2026 is 365 + 2 = 367 days, and the days are not turned into years.
    QTest::newRow("another year") << local(2025, 12, 11, 14, 2) << now << "unchanged since 11 Dec 2025 14:02"
                                  << "picture from 11 Dec 2025 14:02, 367 days ago";
    QTest::newRow("a server's clock ahead") << local(2026, 12, 13, 14, 6) << now << "unchanged since 14:06"
                                            << "picture from 14:06, just now";
    // An unknown time leaves both lines empty, with no "unchanged since" or "picture from" left
    // over.
    QTest::newRow("an unknown time") << QDateTime() << now << ""
                                     << "";
}

void TestPictureMarks::ageLines() {
    QFETCH(QDateTime, made);
    QFETCH(QDateTime, now);
    QFETCH(QString, unchanged);
    QFETCH(QString, description);
    QCOMPARE(camera::unchangedText(made, now), unchanged);
    QCOMPARE(camera::ageDescription(made, now), description);
}

// The slots need no application object or event loop.
QTEST_APPLESS_MAIN(TestPictureMarks)
#include "tst_picturemarks.moc"
