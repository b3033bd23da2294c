// Measures what a user of the program feels, against the local feed, each figure beside a floor
// measured in the same run and the goal it is held to:
//  - refresh: from the press of "Refresh" to the end of the paint of the last of the six pictures the
//    cycle leaves, with the feed's sources 0, 50 and 200 ms away. Floor: a bare program that fetches
//    the same five bodies at once over one libcurl multi handle, decodes each once and writes each to
//    a file.
//  - start-up: from the launch of the process to the end of the main window's first paint, with the
//    sources 0 and 200 ms away. Floor: a bare window showing six pictures read from files.
//  - stall: the longest time the event loop goes without running during a cycle in which source 3
//    never answers, as a timer due every millisecond sees it. Floor: the same timer in an idle bare
//    program.
//  - memory: the peak RSS of the program when camera 1 sends an 8000x6000 picture, against its peak
//    with the normal feed.
// Each measurement runs in a child process of its own, so each reports its own peak RSS. The parent
// starts the feeds, runs the children with http_proxy pointing at one of them, and prints the report.
// The children of the program and of its floor take turns, so that both meet the machine in the same
// moods: a refresh measure's presses are shared out over four children of each, and the start-up
// launches alternate.
#include "app/frmmain.h"
#include "camera/camerasources.h"

#include "platform/forms/app.h"
#include "platform/forms/engine.h"
#include "platform/forms/messagebox.h"
#include "platform/net/inet.h"
#include "platform/system/desktop.h"
#include "platform/system/programstart.h"
#include "platform/system/registry.h"
#include "platform/time/clock.h"

#include <curl/curl.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

// CLOCK_MONOTONIC: one clock for the parent and its children.
using Clock = std::chrono::steady_clock;

double millisBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

constexpr int kPaintTimeoutMs = 20000;
constexpr int kChildTimeoutMs = 180000;
// The children each refresh measure's presses are shared out over.
constexpr int kRefreshTurns = 4;

// --- what a child reports ---------------------------------------------------------------------

// A child's figures, printed one item a line: "ms" and the figures, "timed" and the stalls as timed
// with the machine's pauses in them (stall measures only), "rss" and the peak RSS in KiB, and
// "failed", a picture control and what it shows instead of its picture, for each such control.
struct Figures {
    QList<double> millis;
    QList<double> timedMillis;
    long rssKb = 0;
    QMap<QString, QString> failures;

    void print() const {
        std::printf("ms %s\ntimed %s\nrss %ld\n", qPrintable(joined(millis)), qPrintable(joined(timedMillis)),
                    rssKb);
        for (auto failure = failures.cbegin(); failure != failures.cend(); ++failure)
            std::printf("failed %s %s\n", qPrintable(failure.key()),
                        qPrintable(failure.value().simplified()));
        std::fflush(stdout);
    }

    static Figures parse(const QByteArray& output) {
        Figures figures;
        for (const QByteArray& line : output.split('\n')) {
            const QString text = QString::fromUtf8(line);
            const QString item = text.section(QLatin1Char(' '), 0, 0);
            if (item == QLatin1String("ms")) {
                figures.millis = numbers(text);
            } else if (item == QLatin1String("timed")) {
                figures.timedMillis = numbers(text);
            } else if (item == QLatin1String("rss")) {
                figures.rssKb = text.section(QLatin1Char(' '), 1).toLong();
            } else if (item == QLatin1String("failed")) {
                figures.failures.insert(text.section(QLatin1Char(' '), 1, 1),
                                        text.section(QLatin1Char(' '), 2));
            }
        }
        return figures;
    }

    // Joins the figures of another child of the same measure; the peak is the higher of the two.
    void add(const Figures& other) {
        millis += other.millis;
        timedMillis += other.timedMillis;
        rssKb = std::max(rssKb, other.rssKb);
        failures.insert(other.failures);
    }

private:
    static QString joined(const QList<double>& millis) {
        QStringList figures;
        for (double ms : millis)
            figures << QString::number(ms, 'f', 3);
        return figures.join(QLatin1Char(' '));
    }

    static QList<double> numbers(const QString& line) {
        QList<double> millis;
        for (const QString& ms :
             line.section(QLatin1Char(' '), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            millis << ms.toDouble();
        return millis;
    }
};

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

[[noreturn]] void giveUp(const QString& why) {
    std::fprintf(stderr, "quendral-bench: %s\n", qPrintable(why));
    std::fflush(nullptr);
    std::_Exit(2);
}

// --- watching the event loop ------------------------------------------------------------------

// Tells when widgets have been painted. Qt paints the widgets of a window in one pass, while it
// handles the event that asked for the pass (an expose or an update request), and puts the result on
// the screen before that event's handling returns: the widgets are painted once it has returned.
class PaintWatch {
public:
    // From now on, waits for a paint of each of the widgets; given none, for the first paint of a window.
    void expect(const QList<QWidget*>& widgets = {}) {
        m_pending = QSet<QWidget*>(widgets.cbegin(), widgets.cend());
        m_anyWindow = widgets.isEmpty();
        m_state = State::Expecting;
    }

    // Runs the event loop until they have been painted, timeoutMs at most; false when they were not.
    bool wait(int timeoutMs) {
        if (m_state != State::Painted) {
            QEventLoop loop;
            QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
            m_waiting = &loop;
            loop.exec();
            m_waiting = nullptr;
        }
        return m_state == State::Painted;
    }

    Clock::time_point paintedAt() const { return m_paintedAt; }

    // Told of each event the application delivers, before and after, with how many deliveries are
    // under way, this one included.
    void delivering(const QObject* receiver, const QEvent* event, int depth) {
        if (m_state != State::Expecting || event->type() != QEvent::Paint || !receiver->isWidgetType())
            return;
        auto* widget = static_cast<QWidget*>(const_cast<QObject*>(receiver));
        const bool last = m_anyWindow ? widget->isWindow() : m_pending.remove(widget) && m_pending.isEmpty();
        if (!last)
            return;
        // A paint delivered outside any other event ends with its own delivery.
        m_passDepth = std::max(depth - 1, 1);
        m_state = State::Painting;
    }

    void delivered(int depth) {
        if (m_state != State::Painting || depth != m_passDepth)
            return;
        m_paintedAt = Clock::now();
        m_state = State::Painted;
        if (m_waiting)
            m_waiting->quit();
    }

private:
    enum class State { Idle, Expecting, Painting, Painted };
    State m_state = State::Idle;
    QSet<QWidget*> m_pending;
    bool m_anyWindow = false;
    int m_passDepth = 0;
    Clock::time_point m_paintedAt;
    QEventLoop* m_waiting = nullptr;
};

// The application of the benchmark's processes: its paint watch is told of every event delivered.
class BenchApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        ++m_depth;
        paints.delivering(receiver, event, m_depth);
        const bool handled = QApplication::notify(receiver, event);
        paints.delivered(m_depth);
        --m_depth;
        return handled;
    }

    PaintWatch paints;

private:
    int m_depth = 0;
};

// The machine's own pauses, as a plain thread sees them that sleeps a millisecond at a time, outside
// the event loop and every lock of the program: a wake-up late by more than kPause means the whole
// machine stood still (a virtual machine's host took its processors away, say), not the event loop
// alone. The program's threads cannot hold it up that long: a thread waking from sleep is soon given
// a processor.
class MachineWatch {
public:
    MachineWatch() : m_thread([this] { run(); }) {}
    ~MachineWatch() {
        m_stop = true;
        m_thread.join();
    }
    MachineWatch(const MachineWatch&) = delete;
    MachineWatch& operator=(const MachineWatch&) = delete;

    // How long the machine stood still within [from, to].
    double pausedMs(Clock::time_point from, Clock::time_point to) const {
        const std::lock_guard lock(m_mutex);
        double paused = 0;
        for (const auto& [began, ended] : m_pauses)
            if (began < to && ended > from)
                paused += millisBetween(std::max(began, from), std::min(ended, to));
        return paused;
    }

private:
    static constexpr auto kPause = std::chrono::milliseconds(5);

    void run() {
        Clock::time_point last = Clock::now();
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const Clock::time_point now = Clock::now();
            if (now - last > kPause) {
                const std::lock_guard lock(m_mutex);
                m_pauses.emplace_back(last, now);
            }
            last = now;
        }
    }

    std::atomic<bool> m_stop = false;
    mutable std::mutex m_mutex;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> m_pauses;
    std::thread m_thread;
};

// The longest time the event loop went without running, as a timer due every millisecond sees it:
// the longest gap between its ticks from start() to stop(), the two ends included. The event loop's
// own part of a gap leaves out what the machine watch saw the whole machine stand still for.
class StallWatch {
public:
    StallWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    }

    void start() {
        m_longest = {};
        m_last = Clock::now();
        m_timer.start();
    }

    struct Longest {
        double timedMs = 0; // the longest gap between ticks
        double ownMs = 0;   // the longest gap, each without the machine's pauses within it
    };

    Longest stop() {
        tick();
        m_timer.stop();
        return m_longest;
    }

private:
    void tick() {
        const Clock::time_point now = Clock::now();
        const double gap = millisBetween(m_last, now);
        m_longest.timedMs = std::max(m_longest.timedMs, gap);
        m_longest.ownMs = std::max(m_longest.ownMs, gap - m_machine.pausedMs(m_last, now));
        m_last = now;
    }

    MachineWatch m_machine;
    QTimer m_timer;
    Clock::time_point m_last;
    Longest m_longest;
};

// --- children: the program --------------------------------------------------------------------

// Nobody is there to close a message box: the engine has written its report to stderr already, and
// the child ends after it with a failure.
class Unattended final : public platform::MessageBox {
public:
    int show(const QString&, int, const QString&) override { return platform::MsgResultOk; }
};

// The program's main window as app/main.cpp builds it, with the system's own services, the program
// standing in a folder of the benchmark's.
class Program {
public:
    explicit Program(const QString& folder)
        : m_form({m_engine, m_clock, m_desktop, m_programStart, m_registry,
                  platform::ProgramFolders::portableIn(folder)}) {}

    // Loads and shows the main window as the program's start does; returns once its first cycle has
    // ended.
    void start() {
        m_engine.guard([this] { m_form.Show(); });
        if (m_engine.ended() || !m_form.isLoaded())
            giveUp(QStringLiteral("the main window did not come up"));
    }

    void pressRefresh() { m_form.control<QPushButton>(QStringLiteral("cmdRefresh"))->click(); }

    // The six picture controls: sources 1 to 5, then the enlarged camera.
    QList<QWidget*> pictures() const {
        QList<QWidget*> controls;
        for (const camera::CameraSource& source : camera::kSources)
            controls << m_form.control<QWidget>(QString::fromLatin1(source.control));
        controls << m_form.control<QWidget>(QStringLiteral("imgMain"));
        return controls;
    }

    // The picture controls that show no fresh picture, each with why: a control says it in its tooltip.
    QMap<QString, QString> failures() const {
        QMap<QString, QString> failed;
        for (const QWidget* control : pictures())
            if (!control->toolTip().isEmpty())
                failed.insert(control->objectName(), control->toolTip());
        return failed;
    }

    void setLimits(const platform::Inet::Limits& limits) {
        for (const camera::CameraSource& source : camera::kSources)
            m_form.control<platform::Inet>(QString::fromLatin1(source.inetControl))->setLimits(limits);
    }

private:
    Unattended m_messageBox;
    platform::ProcessEnd m_processEnd;
    platform::Engine m_engine{m_messageBox, m_processEnd};
    const platform::SystemClock m_clock;
    platform::SystemDesktop m_desktop;
    platform::SystemProgramStart m_programStart;
    platform::SystemRegistry m_registry;
    app::frmMain m_form;
};

// Presses "Refresh" and returns the time from the press to the end of the paint of the last of the six
// pictures the cycle left. The handler returns once they are in their controls, so every paint of
// them after that shows them.
double timedRefresh(Program& program, PaintWatch& paints) {
    const Clock::time_point pressed = Clock::now();
    program.pressRefresh();
    paints.expect(program.pictures());
    if (!paints.wait(kPaintTimeoutMs))
        giveUp(QStringLiteral("the pictures of a cycle were not painted"));
    return millisBetween(pressed, paints.paintedAt());
}

// Refresh: the window started, one press to warm up, then the presses counted.
int refreshChild(PaintWatch& paints, const QString& folder, int presses) {
    Program program(folder);
    program.start();
    Figures figures;
    for (int press = 0; press <= presses; ++press) {
        const double ms = timedRefresh(program, paints);
        if (press > 0)
            figures.millis << ms;
        figures.failures.insert(program.failures());
    }
    figures.rssKb = peakRssKb();
    figures.print();
    return 0;
}

// The HTTP client's limits scaled down from its defaults (connect 8 s, low speed 8 s, total 12 s), so
// that a cycle with a source that never answers ends in about a second rather than eight.
platform::Inet::Limits shortLimits() {
    platform::Inet::Limits limits;
    limits.connectTimeoutMs = 1000;
    limits.lowSpeedSeconds = 1;
    limits.totalTimeoutMs = 1500;
    return limits;
}

// Stall: the window comes up against the normal feed, since its first cycle runs while it loads,
// before its controls can be given short limits. Then the proxy becomes a feed in which source 3
// never answers, and the longest stall of each cycle, from the press to the paint of its pictures,
// is measured; the first cycle warms up.
int stallChild(PaintWatch& paints, const QString& folder, const QString& stalledFeed, int cycles) {
    Program program(folder);
    program.start();
    program.setLimits(shortLimits());
    qputenv("http_proxy", stalledFeed.toLatin1()); // libcurl reads it for every new connection
    StallWatch stalls;
    Figures figures;
    for (int cycle = 0; cycle <= cycles; ++cycle) {
        stalls.start();
        timedRefresh(program, paints);
        const StallWatch::Longest longest = stalls.stop();
        if (cycle > 0) {
            figures.millis << longest.ownMs;
            figures.timedMillis << longest.timedMs;
        }
        figures.failures.insert(program.failures());
    }
    figures.rssKb = peakRssKb();
    figures.print();
    return 0;
}

// Start-up: the program's start as app/main.cpp makes it, from the launch of the process to the end
// of the main window's first paint. The child ends once the first cycle has, to report its failures.
int startupChild(PaintWatch& paints, const QString& folder, Clock::time_point launched) {
    paints.expect();
    QApplication::setApplicationName(platform::App::title());
    QApplication::setWindowIcon(platform::App::icon());
    Program program(folder);
    program.start();
    if (!paints.wait(kPaintTimeoutMs))
        giveUp(QStringLiteral("the main window was not painted"));
    Figures figures;
    figures.millis << millisBetween(launched, paints.paintedAt());
    figures.failures = program.failures();
    figures.rssKb = peakRssKb();
    figures.print();
    return 0;
}

// --- children: the floors ---------------------------------------------------------------------

size_t collect(char* data, size_t size, size_t count, void* body) {
    static_cast<QByteArray*>(body)->append(data, qsizetype(size * count));
    return size * count;
}

// The five bodies, fetched at once over the multi handle, which keeps its connections from one call to
// the next. A source that fails leaves its control's name and the cause in failures.
std::array<QByteArray, camera::SourceCount> fetchAllAtOnce(CURLM* multi, QMap<QString, QString>& failures) {
    std::array<QByteArray, camera::SourceCount> bodies;
    std::array<CURL*, camera::SourceCount> transfers{};
    for (std::size_t i = 0; i < transfers.size(); ++i) {
        transfers[i] = curl_easy_init();
        curl_easy_setopt(transfers[i], CURLOPT_URL, camera::kSources[i].address);
        curl_easy_setopt(transfers[i], CURLOPT_TIMEOUT_MS, 12000L);
        curl_easy_setopt(transfers[i], CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(transfers[i], CURLOPT_WRITEDATA, &bodies[i]);
        curl_multi_add_handle(multi, transfers[i]);
    }
    for (int running = 1; running > 0;) {
        curl_multi_perform(multi, &running);
        if (running > 0)
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        const auto i = std::size_t(std::find(transfers.begin(), transfers.end(), message->easy_handle) -
                                   transfers.begin());
        long status = 0;
        curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
        if (message->data.result != CURLE_OK || status != 200)
            failures.insert(QString::fromLatin1(camera::kSources[i].control),
                            QStringLiteral("%1: %2, HTTP status %3")
                                .arg(QString::fromLatin1(camera::kSources[i].address),
                                     QString::fromLatin1(curl_easy_strerror(message->data.result)))
                                .arg(status));
    }
    for (CURL* transfer : transfers) {
        curl_multi_remove_handle(multi, transfer);
        curl_easy_cleanup(transfer);
    }
    return bodies;
}

// Refresh floor: the five bodies fetched at once, each decoded once and written to its capture file in
// folder, as a bare program would. The first round warms up.
int refreshFloorChild(const QString& folder, int rounds) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM* multi = curl_multi_init();
    Figures figures;
    for (int round = 0; round <= rounds; ++round) {
        const Clock::time_point began = Clock::now();
        const auto bodies = fetchAllAtOnce(multi, figures.failures);
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            const camera::CameraSource& source = camera::kSources[i];
            if (QImage::fromData(bodies[i]).isNull())
                figures.failures.insert(QString::fromLatin1(source.control), QStringLiteral("no picture"));
            QFile file(QDir(folder).filePath(QString::fromLatin1(source.captureFile)));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(bodies[i]) != bodies[i].size())
                giveUp(QStringLiteral("cannot write %1").arg(file.fileName()));
        }
        if (round > 0)
            figures.millis << millisBetween(began, Clock::now());
    }
    curl_multi_cleanup(multi);
    figures.rssKb = peakRssKb();
    figures.print();
    return 0;
}

// Start-up floor: a bare window showing the six pictures, read from the capture files in folder, where
// the main window shows them; from the launch of the process to the end of its first paint.
int startupFloorChild(PaintWatch& paints, const QString& folder, Clock::time_point launched) {
    paints.expect();
    QWidget window;
    const QRect places[] = {{26, 88, 161, 121},  {223, 88, 161, 121},  {415, 88, 161, 121},
                            {607, 88, 161, 121}, {520, 272, 145, 113}, {26, 256, 361, 265}};
    const int sources[] = {1, 2, 3, 4, 5, 1};
    for (std::size_t i = 0; i < std::size(places); ++i) {
        QImageReader reader(
            QDir(folder).filePath(QString::fromLatin1(camera::source(sources[i]).captureFile)));
        reader.setDecideFormatFromContent(true);
        const QImage picture = reader.read();
        if (picture.isNull())
            giveUp(QStringLiteral("%1: %2").arg(reader.fileName(), reader.errorString()));
        auto* label = new QLabel(&window);
        label->setGeometry(places[i]);
        label->setScaledContents(true);
        label->setPixmap(QPixmap::fromImage(picture));
    }
    window.resize(792, 574);
    window.show();
    if (!paints.wait(kPaintTimeoutMs))
        giveUp(QStringLiteral("the bare window was not painted"));
    Figures figures;
    figures.millis << millisBetween(launched, paints.paintedAt());
    figures.rssKb = peakRssKb();
    figures.print();
    return 0;
}

// Stall floor: the same timer in an idle bare program, over spans as long as the stalled cycles.
int stallFloorChild(int spans, int spanMs) {
    StallWatch stalls;
    Figures figures;
    for (int span = 0; span < spans; ++span) {
        QEventLoop loop;
        QTimer::singleShot(spanMs, &loop, &QEventLoop::quit);
        stalls.start();
        loop.exec();
        const StallWatch::Longest longest = stalls.stop();
        figures.millis << longest.ownMs;
        figures.timedMillis << longest.timedMs;
    }
    figures.rssKb = peakRssKb();
    figures.print();
    return 0;
}

// A child's arguments: the instant it was launched, the measure, then the measure's own.
int child(PaintWatch& paints, const QStringList& arguments) {
    const Clock::time_point launched{Clock::duration(arguments.value(0).toLongLong())};
    const QString measure = arguments.value(1);
    const QStringList own = arguments.mid(2);
    if (measure == QLatin1String("refresh"))
        return refreshChild(paints, own.value(0), own.value(1).toInt());
    if (measure == QLatin1String("refresh-floor"))
        return refreshFloorChild(own.value(0), own.value(1).toInt());
    if (measure == QLatin1String("startup"))
        return startupChild(paints, own.value(0), launched);
    if (measure == QLatin1String("startup-floor"))
        return startupFloorChild(paints, own.value(0), launched);
    if (measure == QLatin1String("stall"))
        return stallChild(paints, own.value(0), own.value(1), own.value(2).toInt());
    if (measure == QLatin1String("stall-floor"))
        return stallFloorChild(own.value(0).toInt(), own.value(1).toInt());
    giveUp(QStringLiteral("no measure %1").arg(measure));
}

// --- parent -----------------------------------------------------------------------------------

// A run that cannot give a sound figure: the parent says why and stops, its feeds ended.
struct Refused : std::runtime_error {
    explicit Refused(const QString& why) : std::runtime_error(why.toStdString()) {}
};

// A local feed of the parent's, for as long as it lives, started with the given options.
class Feed {
public:
    explicit Feed(const QStringList& options) {
        m_process.start(QStringLiteral(QUENDRAL_FEED_PATH), options);
        if (!m_process.waitForStarted() || !m_process.waitForReadyRead(30000))
            throw Refused(QStringLiteral("the local feed %1 did not start: %2")
                              .arg(options.join(QLatin1Char(' ')),
                                   QString::fromLocal8Bit(m_process.readAllStandardError())));
        m_address = QString::fromLatin1(m_process.readLine()).trimmed();
        if (!m_address.startsWith(QLatin1String("http://127.0.0.1:")))
            throw Refused(QStringLiteral("the local feed gave no loopback address"));
    }
    ~Feed() {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }
    Q_DISABLE_COPY_MOVE(Feed)

    const QString& address() const { return m_address; }

private:
    QProcess m_process;
    QString m_address;
};

// Runs a measure in a child, the benchmark itself, with http_proxy and https_proxy pointing at the feed.
Figures runChild(const Feed& feed, const QStringList& measure) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"http_proxy", "https_proxy", "HTTPS_PROXY"})
        environment.insert(QString::fromLatin1(variable), feed.address());
    environment.remove(QStringLiteral("no_proxy"));
    environment.remove(QStringLiteral("NO_PROXY"));
    QProcess child;
    child.setProcessEnvironment(environment);
    const QString launched = QString::number(Clock::now().time_since_epoch().count());
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--child"), launched} + measure);
    const bool ended = child.waitForFinished(kChildTimeoutMs);
    if (!ended || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        throw Refused(QStringLiteral("the child for %1 failed: %2")
                          .arg(measure.join(QLatin1Char(' ')),
                               QString::fromLocal8Bit(child.readAllStandardError()).trimmed()));
    }
    return Figures::parse(child.readAllStandardOutput());
}

QString failureList(const QMap<QString, QString>& failures) {
    QStringList lines;
    for (auto failure = failures.cbegin(); failure != failures.cend(); ++failure)
        lines << failure.key() + QStringLiteral(": ") + failure.value();
    return lines.join(QStringLiteral("\n    "));
}

// A timed run in which a source failed measures something else than what it is named for.
Figures timedRun(const Feed& feed, const QString& what, const QStringList& measure) {
    const Figures figures = runChild(feed, measure);
    if (!figures.failures.isEmpty())
        throw Refused(QStringLiteral("%1: a source failed, the run does not count:\n    %2")
                          .arg(what, failureList(figures.failures)));
    return figures;
}

// --- report -----------------------------------------------------------------------------------

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

double mib(long kb) {
    return kb / 1024.0;
}

void printFigures(const char* name, const Figures& figures) {
    const auto [least, most] = std::minmax_element(figures.millis.cbegin(), figures.millis.cend());
    std::printf("  %-8s %9.2f ms  [%8.2f .. %8.2f]  peak RSS %6.1f MiB\n", name, median(figures.millis),
                figures.millis.isEmpty() ? 0 : *least, figures.millis.isEmpty() ? 0 : *most,
                mib(figures.rssKb));
}

const char* verdict(bool met) {
    return met ? "met" : "NOT met";
}

void reportRatio(const QString& what, const Figures& program, const Figures& floor, double goal) {
    const double ratio = median(program.millis) / median(floor.millis);
    std::printf("%s\n", qPrintable(what));
    printFigures("program", program);
    printFigures("floor", floor);
    std::printf("  ratio of the medians %.2f, goal at most %.2f: %s\n\n", ratio, goal,
                verdict(ratio <= goal));
    std::fflush(stdout);
}

void reportStall(const QString& what, const Figures& program, const Figures& floor, double goalMs) {
    const double longest = *std::max_element(program.millis.cbegin(), program.millis.cend());
    const double timed = *std::max_element(program.timedMillis.cbegin(), program.timedMillis.cend());
    const double floorTimed = *std::max_element(floor.timedMillis.cbegin(), floor.timedMillis.cend());
    std::printf("%s\n", qPrintable(what));
    printFigures("program", program);
    printFigures("floor", floor);
    // A pause of the whole machine stops an idle program's timer as well: the floor shows how long.
    std::printf(
        "  as timed, with the machine's own pauses in: the program's longest %.2f ms, the floor's %.2f ms\n",
        timed, floorTimed);
    std::printf("  longest %.2f ms without those pauses, goal never more than %.0f ms: %s\n", longest, goalMs,
                verdict(longest <= goalMs));
    std::printf("  as intended, %s\n\n", qPrintable(failureList(program.failures)));
    std::fflush(stdout);
}

void reportMemory(const QString& what, const Figures& large, const Figures& normal, double goalMib) {
    const double growth = mib(large.rssKb - normal.rssKb);
    std::printf("%s\n", qPrintable(what));
    printFigures("large", large);
    printFigures("normal", normal);
    std::printf("  peak RSS %+.1f MiB, goal at most %+.0f MiB: %s\n", growth, goalMib,
                verdict(growth <= goalMib));
    // A large picture the program refused costs it little: the figure then says nothing of one shown.
    if (!large.failures.isEmpty())
        std::printf(
            "  but the large picture was not shown; these controls showed no fresh picture:\n    %s\n",
            qPrintable(failureList(large.failures)));
    std::printf("\n");
    std::fflush(stdout);
}

// A program folder of the benchmark's: a copy of the built one, without capture files.
QString programFolder(const QTemporaryDir& scratch, const QString& name) {
    const QDir built(QStringLiteral(QUENDRAL_BIN_PATH));
    const QString folder = scratch.filePath(name);
    QDir().mkpath(folder);
    for (const QString& file : built.entryList(QDir::Files))
        if (!file.startsWith(QLatin1String("capture")))
            QFile::copy(built.filePath(file), QDir(folder).filePath(file));
    return folder;
}

int parent(int repetitions) {
    QTemporaryDir scratch;
    const QString floorFolder = scratch.filePath(QStringLiteral("floor"));
    QDir().mkpath(floorFolder);
    std::printf(
        "Quendral Zedi benchmark: median [min .. max] of %d repetitions, floors measured in this run\n\n",
        repetitions);

    // Refresh, which also leaves in the floor folder the capture files that the bare window shows.
    const Feed near{QStringList()};
    const Feed far{QStringList{QStringLiteral("--delay"), QStringLiteral("200")}};
    {
        const Feed middle{QStringList{QStringLiteral("--delay"), QStringLiteral("50")}};
        const std::pair<int, const Feed*> distances[] = {{0, &near}, {50, &middle}, {200, &far}};
        // The presses are shared out over a few children of each, which take turns, so that a change
        // in the machine's mood falls on the program and its floor alike.
        const int turns = std::min(kRefreshTurns, repetitions);
        for (const auto& [delay, feed] : distances) {
            const QString what =
                QStringLiteral("refresh, sources %1 ms away: press to the six pictures painted").arg(delay);
            const QString folder = programFolder(scratch, QStringLiteral("refresh%1").arg(delay));
            Figures floor, program;
            for (int turn = 0; turn < turns; ++turn) {
                const QString presses = QString::number(repetitions / turns + (turn < repetitions % turns));
                const QStringList floorMeasure{QStringLiteral("refresh-floor"), floorFolder, presses};
                const QStringList programMeasure{QStringLiteral("refresh"), folder, presses};
                if (turn % 2 == 0)
                    floor.add(timedRun(*feed, what, floorMeasure));
                program.add(timedRun(*feed, what, programMeasure));
                if (turn % 2 == 1)
                    floor.add(timedRun(*feed, what, floorMeasure));
            }
            reportRatio(what, program, floor, 1.25);
        }
    }

    // Start-up: the launches take turns, so that the program at both distances and the floor meet the
    // machine in the same moods. The first round warms the caches up and is not counted.
    const QString startFolder = programFolder(scratch, QStringLiteral("startup"));
    Figures bare, startNear, startFar;
    for (int launch = 0; launch <= repetitions; ++launch) {
        const Figures b =
            timedRun(near, QStringLiteral("start-up floor"), {QStringLiteral("startup-floor"), floorFolder});
        const Figures n =
            timedRun(near, QStringLiteral("start-up"), {QStringLiteral("startup"), startFolder});
        const Figures f = timedRun(far, QStringLiteral("start-up"), {QStringLiteral("startup"), startFolder});
        if (launch > 0) {
            bare.add(b);
            startNear.add(n);
            startFar.add(f);
        }
    }
    reportRatio(QStringLiteral("start-up, sources 0 ms away: launch to the main window's first paint"),
                startNear, bare, 1.5);
    reportRatio(QStringLiteral("start-up, sources 200 ms away: launch to the main window's first paint"),
                startFar, bare, 1.5);

    // The longest stall, over fewer cycles: each lasts as long as the HTTP client's short limits.
    {
        const Feed stalled{QStringList{QStringLiteral("--silent"), QStringLiteral("3")}};
        const QString cycles = QString::number(std::max(3, repetitions / 3));
        const QString spanMs = QString::number(shortLimits().totalTimeoutMs);
        const QString what =
            QStringLiteral("longest stall of the event loop in a cycle where source 3 never answers");
        const Figures floor = timedRun(near, what, {QStringLiteral("stall-floor"), cycles, spanMs});
        const Figures program =
            runChild(near, {QStringLiteral("stall"), programFolder(scratch, QStringLiteral("stall")),
                            stalled.address(), cycles});
        QMap<QString, QString> others = program.failures;
        if (others.remove(QStringLiteral("imgLV3")) == 0 || !others.isEmpty())
            throw Refused(QStringLiteral("%1: source 3 alone should fail, yet:\n    %2")
                              .arg(what, failureList(program.failures)));
        reportStall(what + QStringLiteral(" (1 ms timer)"), program, floor, 50);
    }

    // Peak RSS: the same presses with the normal feed and with camera 1 sending 8000x6000. A failure
    // with the large picture is reported, not refused, so that its figure is seen.
    {
        const Feed large{QStringList{QStringLiteral("--big"), QStringLiteral("1")}};
        const QString presses = QStringLiteral("2");
        const QString what =
            QStringLiteral("peak RSS with camera 1 sending 8000x6000 pictures, refresh timed too");
        const Figures normal =
            timedRun(near, what,
                     {QStringLiteral("refresh"), programFolder(scratch, QStringLiteral("memory")), presses});
        const Figures program =
            runChild(large, {QStringLiteral("refresh"),
                             programFolder(scratch, QStringLiteral("memory-large")), presses});
        reportMemory(what, program, normal, 64);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == QLatin1String("--child"))
        return child(application.paints, arguments.mid(2));
    try {
        return parent(arguments.size() > 1 ? std::max(3, arguments[1].toInt()) : 15);
    } catch (const Refused& refused) {
        std::fflush(stdout);
        std::fprintf(stderr, "quendral-bench: %s\n", refused.what());
        return 1;
    }
}
