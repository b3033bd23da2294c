// The wall's timed refreshes: one interval after each cycle's end, never while a cycle runs, sooner
// while every connection fails, and at once after a change of the interval; then through the main
// window, a timed refresh fetching the pictures again.
#include "fakeservices.h"
#include "filebytes.h"
#include "loopbackserver.h"
#include "programfoldercopy.h"

#include "app/frmmain.h"
#include "camera/refreshtimer.h"
#include "feed/feedpictures.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <chrono>
#include <limits>

using namespace std::chrono_literals;
using camera::RefreshTimer;
using Answer = LoopbackServer::Answer;

namespace {

// A second of an interval lasts a millisecond; the first retry 20 of them.
const RefreshTimer::Timings kFast{1ms, 20ms};
// Longer than a QTRY_ waits: a due that comes at all came sooner than this.
constexpr int kLongerThanAnyWait = 100000;

// The cycles a timer is told of, and the moments, since the last cycle's end, at which it was due. A
// due starts a cycle that runs until the test ends it, as the wall's does.
struct Wall {
    bool running = false;
    QElapsedTimer sinceEnd;
    QList<qint64> dueAt;

    void end(RefreshTimer& timer, bool everyConnectionFailed = false) {
        running = false;
        dueAt.clear();
        sinceEnd.start();
        timer.cycleEnded(everyConnectionFailed);
    }
    void watch(RefreshTimer& timer) {
        QObject::connect(&timer, &RefreshTimer::due, &timer, [this] {
            dueAt << sinceEnd.elapsed();
            running = true;
        });
    }
};

} // namespace

class TestRefreshTimer : public QObject {
    Q_OBJECT
private slots:
    void dueOneIntervalAfterEachCycle();
    void aPressOfRefreshRestartsTheWait();
    void neverDueWhileACycleRuns();
    void keepsItsPaceWhenNoCycleStarts();
    void backOff_data();
    void backOff();
    void retriesSoonWhileEveryConnectionFails();
    void changeOfInterval_data();
    void changeOfInterval();
    void intervalOfYearsIsNotDueAtOnce();
    void timedRefreshFetchesThePicturesAgain();
    void choiceHoldsForTheRunWhenItCannotBeSaved();
};

void TestRefreshTimer::dueOneIntervalAfterEachCycle() {
    Wall wall;
    RefreshTimer timer([&wall] { return wall.running; }, 50, kFast);
    QElapsedTimer sinceDue;
    QList<qint64> gaps;
    // As the wall does: each refresh a cycle that ends at once.
    connect(&timer, &RefreshTimer::due, &timer, [&] {
        if (sinceDue.isValid())
            gaps << sinceDue.elapsed();
        sinceDue.start();
        timer.cycleEnded(false);
    });
    timer.cycleEnded(false);
    QTRY_COMPARE(gaps.size(), 3);
    for (qint64 gap : std::as_const(gaps))
        QVERIFY2(gap >= 50, qPrintable(QString::number(gap)));
}

void TestRefreshTimer::aPressOfRefreshRestartsTheWait() {
    Wall wall;
    RefreshTimer timer([&wall] { return wall.running; }, 80, kFast);
    wall.watch(timer);
    wall.end(timer);
    QTest::qWait(50);
    QVERIFY(wall.dueAt.isEmpty());
    wall.end(timer); // a cycle started by Refresh
    QTRY_COMPARE(wall.dueAt.size(), 1);
    QVERIFY2(wall.dueAt.first() >= 80, qPrintable(QString::number(wall.dueAt.first())));
}

void TestRefreshTimer::neverDueWhileACycleRuns() {
    Wall wall;
    RefreshTimer timer([&wall] { return wall.running; }, 30, kFast);
    wall.watch(timer);
    wall.end(timer);
    QTRY_COMPARE(wall.dueAt.size(), 1);
    QTest::qWait(150);
    QCOMPARE(wall.dueAt.size(), 1);

    // A cycle of Refresh, under way when the timer is due: the wait counts from its end.
    wall.end(timer);
    wall.running = true;
    QTest::qWait(150);
    QVERIFY(wall.dueAt.isEmpty());
    wall.end(timer);
    QTRY_COMPARE(wall.dueAt.size(), 1);
    QVERIFY2(wall.dueAt.first() >= 30, qPrintable(QString::number(wall.dueAt.first())));
}

void TestRefreshTimer::keepsItsPaceWhenNoCycleStarts() {
    // A refresh that starts nothing (the window closed meanwhile) leaves the timer running.
    Wall wall;
    RefreshTimer timer([&wall] { return wall.running; }, 40, kFast);
    QElapsedTimer sinceStart;
    QList<qint64> dues;
    connect(&timer, &RefreshTimer::due, &timer, [&] { dues << sinceStart.elapsed(); });
    sinceStart.start();
    timer.cycleEnded(false);
    QTRY_COMPARE(dues.size(), 2);
    QVERIFY2(dues[1] - dues[0] >= 40, qPrintable(QString::number(dues[1] - dues[0])));
}

void TestRefreshTimer::backOff_data() {
    QTest::addColumn<int>("every");
    QTest::addColumn<QList<bool>>("everyConnectionFailed"); // each cycle's, in turn
    QTest::addColumn<int>("waitMs");

    QTest::newRow("a source answered: the interval") << 1000 << QList<bool>{false} << 1000;
    QTest::newRow("every connection failed: the first retry") << 1000 << QList<bool>{true} << 20;
    QTest::newRow("twice: twice as long") << 1000 << QList<bool>{true, true} << 40;
    QTest::newRow("three times: four times as long") << 1000 << QList<bool>{true, true, true} << 80;
    QTest::newRow("never longer than the interval") << 100 << QList<bool>{true, true, true, true} << 100;
    QTest::newRow("an interval shorter than the first retry") << 10 << QList<bool>{true} << 10;
    QTest::newRow("a source answers again: the interval")
        << 1000 << QList<bool>{true, true, true, false} << 1000;
    QTest::newRow("failing again: the first retry again")
        << 1000 << QList<bool>{true, true, false, true} << 20;
    QTest::newRow("a long outage stays at the interval") << 3600 << QList<bool>(200, true) << 3600;
}

void TestRefreshTimer::backOff() {
    QFETCH(int, every);
    QFETCH(QList<bool>, everyConnectionFailed);
    QFETCH(int, waitMs);
    RefreshTimer timer([] { return false; }, every, kFast);
    for (bool failed : everyConnectionFailed)
        timer.cycleEnded(failed);
    QCOMPARE(timer.wait(), std::chrono::milliseconds(waitMs));
}

void TestRefreshTimer::retriesSoonWhileEveryConnectionFails() {
    // An interval far longer than a QTRY_ waits: only a retry comes in time.
    Wall wall;
    RefreshTimer timer([&wall] { return wall.running; }, kLongerThanAnyWait, kFast);
    wall.watch(timer);
    for (const qint64 retry : {20, 40, 80}) {
        wall.end(timer, true);
        QTRY_COMPARE(wall.dueAt.size(), 1);
        QVERIFY2(wall.dueAt.first() >= retry, qPrintable(QString::number(wall.dueAt.first())));
    }
    wall.end(timer, false);
    QTest::qWait(200);
    QVERIFY(wall.dueAt.isEmpty());
}

void TestRefreshTimer::changeOfInterval_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("pauseMs"); // from the cycle's end to the change
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("earliestMs"); // from the cycle's end; -1: never due
    QTest::addColumn<int>("latestMs");   // from the cycle's end, not included; -1: no bound

    QTest::newRow("Off stops it") << 40 << 0 << 0 << -1 << -1;
    QTest::newRow("shorter: counts from the cycle's end")
        << kLongerThanAnyWait << 500 << 1000 << 1000 << 1400;
    QTest::newRow("shorter, already past: counts from now") << kLongerThanAnyWait << 150 << 50 << 200 << -1;
    QTest::newRow("longer: the shorter wait is over") << 40 << 0 << 300 << 300 << -1;
    QTest::newRow("on from Off") << 0 << 100 << 50 << 150 << -1;
}

void TestRefreshTimer::changeOfInterval() {
    QFETCH(int, before);
    QFETCH(int, pauseMs);
    QFETCH(int, after);
    QFETCH(int, earliestMs);
    QFETCH(int, latestMs);
    Wall wall;
    RefreshTimer timer([&wall] { return wall.running; }, before, kFast);
    wall.watch(timer);
    wall.end(timer);
    QTest::qWait(pauseMs);
    timer.setEvery(after);
    QCOMPARE(timer.every(), after);
    if (earliestMs < 0) {
        QCOMPARE(timer.wait(), 0ms);
        QTest::qWait(200);
        QVERIFY(wall.dueAt.isEmpty());
        return;
    }
    QTRY_COMPARE(wall.dueAt.size(), 1);
    const qint64 due = wall.dueAt.first();
    QVERIFY2(due >= earliestMs, qPrintable(QString::number(due)));
    if (latestMs >= 0)
        QVERIFY2(due < latestMs, qPrintable(QString::number(due)));
}

void TestRefreshTimer::intervalOfYearsIsNotDueAtOnce() {
    // More milliseconds than an int holds, which a timer counting in them would take as now.
    Wall wall;
    RefreshTimer timer([&wall] { return wall.running; }, std::numeric_limits<int>::max(), {});
    wall.watch(timer);
    wall.end(timer);
    QTest::qWait(100);
    QVERIFY(wall.dueAt.isEmpty());
    QCOMPARE(timer.wait(), std::chrono::milliseconds(std::chrono::seconds(std::numeric_limits<int>::max())));
}

void TestRefreshTimer::timedRefreshFetchesThePicturesAgain() {
    const QString camera1 = QStringLiteral("http://cams.quendral.example/ec_metros/nevada/quendral/mgm.jpg");
    const auto stillAt = [](int second) {
        return feed::cameraPicture(1, QDateTime(QDate(2026, 12, 12), QTime(17, 30, second)));
    };
    LoopbackServer server;
    server.serve(camera1, {Answer{200, "image/jpeg", stillAt(1), {}, {}},
                           Answer{200, "image/jpeg", stillAt(2), {}, {}},
                           Answer{200, "image/jpeg", stillAt(3), {}, {}}});
    ProgramFolderCopy folder;
    QFile settings(folder.file(QStringLiteral("quendral-zedi.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Refresh]\nEvery=60\n");
    settings.close();
    FakeServices services;
    // 60 seconds last 60 ms.
    app::frmMain form(services.in(folder.path()), kFast);
    services.recorder.engine.guard([&form] { form.Show(); });

    // The cycle of the start, then two timed ones: nobody presses Refresh.
    QTRY_VERIFY(server.requests().count(camera1) >= 3);
    QTRY_COMPARE(fileBytes(folder.file(QStringLiteral("capture1.gif"))), stillAt(3));
    QVERIFY(services.recorder.boxes.isEmpty());
}

void TestRefreshTimer::choiceHoldsForTheRunWhenItCannotBeSaved() {
    const QString camera1 = QStringLiteral("http://cams.quendral.example/ec_metros/nevada/quendral/mgm.jpg");
    LoopbackServer server;
    server.serve(camera1,
                 Answer{200, "image/jpeg", feed::cameraPicture(1, QDateTime::currentDateTime()), {}, {}});
    ProgramFolderCopy folder;
    // The settings folder cannot be made: a file stands where it would go.
    QFile blocker(folder.file(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::ProgramFolders folders = platform::ProgramFolders::portableIn(folder.path());
    folders.settings = folder.file(QStringLiteral("blocked/quendral-zedi"));
    FakeServices services;
    app::frmMain form(services.in(folders), kFast);
    services.recorder.engine.guard([&form] { form.Show(); });
    QTRY_COMPARE(server.requests().count(camera1), 1);
    QTest::qWait(150);
    QCOMPARE(server.requests().count(camera1), 1); // Off

    form.control<QAction>(QStringLiteral("mnuRefresh1"))->trigger();
    QCOMPARE(services.recorder.boxes.size(), 1);
    const EngineRecorder::Box& box = services.recorder.boxes.first();
    QVERIFY2(box.prompt.startsWith(QStringLiteral("The refresh interval was not saved")),
             qPrintable(box.prompt));
    QVERIFY2(box.prompt.contains(QStringLiteral("Cannot make the folder")), qPrintable(box.prompt));
    QCOMPARE(box.buttons, platform::MsgExclamation);
    QVERIFY(form.control<QAction>(QStringLiteral("mnuRefresh1"))->isChecked());
    // 1 minute, 60 ms here, for the rest of the run.
    QTRY_VERIFY(server.requests().count(camera1) >= 3);
}

QTEST_MAIN(TestRefreshTimer)
#include "tst_refreshtimer.moc"
