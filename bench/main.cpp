// Measures what a user of the program feels, against local feeds, each figure beside a floor measured
// in the same run and the goal it is held to. Times are given as median and 90th percentile, the
// goals as the ratio of the program's figure to its floor's:
//  - refresh: from the press of "Refresh" to the end of the paint of the last of the six pictures the
//    cycle leaves, the feed's sources 0, 50 and 200 ms away and every picture new at every press;
//  - start-up: from the launch of the process to the end of the paint of the last of the six pictures,
//    the sources 0 and 200 ms away (the window's first paint is printed beside it);
//  - one source silent: with source 3 never answering, from the press to the first and to the last of
//    the other pictures painted.
// The floor of all three is a bare window that fetches the five pictures at once over one libcurl multi
// handle, decodes each as soon as its body is in, at the size it is shown, on as many threads as the
// program decodes on, and paints it.
// Beside them, without a floor of their own:
//  - stalls: the longest time the event loop goes without running in each cycle of the memory measure
//    and of the silent-source one, as a 1 ms timer sees it, the machine's own pauses left out;
//  - presses during a cycle: four more presses while a cycle runs must give exactly one more cycle, as
//    the program tells and as the feed counts requests;
//  - bytes over the wire: a Refresh that finds every picture unchanged (the feed answers 304) against
//    one that finds every picture changed, as a relay between the program and the feed counts them;
//  - memory and idle: the RSS at start and after 200 cycles, the CPU time of the idle program over 5 s,
//    each beside the bare window's; the peak RSS when camera 1 sends an 8000x6000 picture.
// Each measurement runs in a child process of its own, so each reports its own memory. The parent
// starts the feeds, runs the children with http_proxy pointing at one of them, and prints the report.
// The children of the program and of its floor take turns, so that both meet the machine in the same
// moods.
#include "app/frmmain.h"
#include "camera/camerasources.h"
#include "camera/camerawall.h"
#include "feed/feedserver.h"

#include "platform/forms/app.h"
#include "platform/forms/controls.h"
#include "platform/forms/engine.h"
#include "platform/forms/messagebox.h"
#include "platform/net/inet.h"
#include "platform/picture/picture.h"
#include "platform/system/desktop.h"
#include "platform/system/programstart.h"
#include "platform/system/registry.h"
#include "platform/time/clock.h"

#include <curl/curl.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <tuple>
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
// The children each timed measure's presses are shared out over, for the program and for its floor.
constexpr int kTurns = 4;
// The cycles of the memory measure, and how long the program is then left idle.
constexpr int kLongRunCycles = 200;
constexpr int kIdleMs = 5000;
// The presses that follow the first one while its cycle runs, ms after it; the sources are 200 ms away.
constexpr int kPressesDuringCycle[] = {20, 60, 100, 150};
// The source that never answers in the silent-source measure.
constexpr int kSilentSource = 3;

// When this process's main() began: a start-up's time before it is the system's, starting the process
// and linking its libraries, the same for the program and its floor since both are this program.
Clock::time_point mainEntered;

// --- what a child reports ---------------------------------------------------------------------

// A child's figures, printed one item a line: "s", a series' name and its figures; "rss" and the peak
// RSS in KiB; "failed", a picture control and what it shows instead of its picture, for each such
// control.
struct Figures {
    QMap<QString, QList<double>> series;
    long rssKb = 0;
    QMap<QString, QString> failures;

    QList<double>& operator[](const QString& name) { return series[name]; }
    QList<double> operator()(const QString& name) const { return series.value(name); }

    void print() const {
        for (auto one = series.cbegin(); one != series.cend(); ++one) {
            QStringList figures;
            for (double figure : one.value())
                figures << QString::number(figure, 'f', 3);
            std::printf("s %s %s\n", qPrintable(one.key()), qPrintable(figures.join(QLatin1Char(' '))));
        }
        std::printf("rss %ld\n", rssKb);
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
            if (item == QLatin1String("s")) {
                QList<double>& values = figures[text.section(QLatin1Char(' '), 1, 1)];
                for (const QString& figure :
                     text.section(QLatin1Char(' '), 2).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    values << figure.toDouble();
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
        for (auto one = other.series.cbegin(); one != other.series.cend(); ++one)
            series[one.key()] += one.value();
        rssKb = std::max(rssKb, other.rssKb);
        failures.insert(other.failures);
    }
};

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long currentRssKb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const long pages = statm.readAll().split(' ').value(1).toLong();
    return pages * (sysconf(_SC_PAGESIZE) / 1024);
}

double processCpuMs() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) * 1000 + double(used.tv_nsec) / 1e6;
}

[[noreturn]] void giveUp(const QString& why) {
    std::fprintf(stderr, "quendral-bench: %s\n", qPrintable(why));
    std::fflush(nullptr);
    std::_Exit(2);
}

// --- the bare window's pictures ---------------------------------------------------------------

// A picture of the bare window: it paints the picture it is given, already at its size, and nothing
// else.
class FloorPicture final : public QWidget {
public:
    using QWidget::QWidget;

    void setPicture(const QImage& picture) {
        m_picture = picture;
        update();
    }
    const QImage& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(rect(), m_picture); }

private:
    QImage m_picture;
};

// What a picture widget shows, the same number for the same picture; none for any other widget.
std::optional<qint64> shownKey(const QWidget* widget) {
    if (const auto* control = dynamic_cast<const platform::PictureControl*>(widget))
        return control->picture().cacheKey();
    if (const auto* picture = dynamic_cast<const FloorPicture*>(widget))
        return picture->picture().cacheKey();
    return std::nullopt;
}

// --- watching the event loop ------------------------------------------------------------------

// Tells when picture widgets were painted, and with which picture. Qt paints the widgets of a window
// in one pass, while it handles the event that asked for the pass (an expose or an update request),
// and puts the result on the screen before that event's handling returns: a widget is painted once it
// has returned.
class PaintLog {
public:
    // Forgets what was painted before.
    void restart() {
        m_log.clear();
        m_windowPaintedAt.reset();
    }

    // The end of the first paint since restart() that showed the picture the widget shows now.
    std::optional<Clock::time_point> shownAt(const QWidget* widget) const {
        const std::optional<qint64> key = shownKey(widget);
        if (!key)
            return std::nullopt;
        for (const auto& [painted, at] : m_log.value(widget))
            if (painted == *key)
                return at;
        return std::nullopt;
    }

    bool allShown(const QList<QWidget*>& widgets) const {
        return std::all_of(widgets.cbegin(), widgets.cend(),
                           [this](const QWidget* widget) { return shownAt(widget).has_value(); });
    }

    // The first and the last of the widgets to show their pictures; all of them must have.
    std::pair<Clock::time_point, Clock::time_point> firstAndLastShown(const QList<QWidget*>& widgets) const {
        Clock::time_point first = Clock::time_point::max(), last = Clock::time_point::min();
        for (const QWidget* widget : widgets) {
            const Clock::time_point at = shownAt(widget).value();
            first = std::min(first, at);
            last = std::max(last, at);
        }
        return {first, last};
    }

    // The end of the first paint of a window since restart().
    std::optional<Clock::time_point> windowPaintedAt() const { return m_windowPaintedAt; }

    // Told of each event the application delivers, before and after, with how many deliveries are
    // under way, this one included.
    void delivering(const QObject* receiver, const QEvent* event, int depth) {
        if (event->type() != QEvent::Paint || !receiver->isWidgetType())
            return;
        const auto* widget = static_cast<const QWidget*>(receiver);
        // A paint delivered outside any other event ends with its own delivery.
        if (m_passDepth == 0)
            m_passDepth = std::max(depth - 1, 1);
        m_windowInPass = m_windowInPass || widget->isWindow();
        if (const std::optional<qint64> key = shownKey(widget))
            m_inPass.append({widget, *key});
    }

    void delivered(int depth) {
        if (m_passDepth == 0 || depth != m_passDepth)
            return;
        const Clock::time_point now = Clock::now();
        for (const auto& [widget, key] : std::as_const(m_inPass))
            m_log[widget].append({key, now});
        if (m_windowInPass && !m_windowPaintedAt)
            m_windowPaintedAt = now;
        m_inPass.clear();
        m_windowInPass = false;
        m_passDepth = 0;
    }

private:
    QHash<const QWidget*, QList<std::pair<qint64, Clock::time_point>>> m_log;
    std::optional<Clock::time_point> m_windowPaintedAt;
    QList<std::pair<const QWidget*, qint64>> m_inPass;
    bool m_windowInPass = false;
    int m_passDepth = 0;
};

// The application of the benchmark's processes: its paint log is told of every event delivered, and it
// runs the event loop until a condition holds, looking at it after every event.
class BenchApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        ++m_depth;
        paints.delivering(receiver, event, m_depth);
        const bool handled = QApplication::notify(receiver, event);
        paints.delivered(m_depth);
        --m_depth;
        if (m_depth == 0 && m_waiting && m_until())
            m_waiting->quit();
        return handled;
    }

    // Runs the event loop until done() holds, timeoutMs at most; tells whether it holds.
    bool runUntil(const std::function<bool()>& done, int timeoutMs) {
        if (done())
            return true;
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        m_until = done;
        m_waiting = &loop;
        loop.exec();
        m_waiting = nullptr;
        m_until = {};
        return done();
    }

    void runFor(int ms) {
        runUntil([] { return false; }, ms);
    }

    PaintLog paints;

private:
    int m_depth = 0;
    QEventLoop* m_waiting = nullptr;
    std::function<bool()> m_until;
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

    // Stops, and adds the longest stall to the figures: "stall" without the machine's pauses,
    // "stall-timed" with them.
    void stop(Figures& figures) {
        tick();
        m_timer.stop();
        figures[QStringLiteral("stall")] << m_longest.ownMs;
        figures[QStringLiteral("stall-timed")] << m_longest.timedMs;
    }

private:
    struct Longest {
        double timedMs = 0; // the longest gap between ticks
        double ownMs = 0;   // the longest gap, each without the machine's pauses within it
    };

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

// --- the feed, seen from a child --------------------------------------------------------------

size_t collect(char* data, size_t size, size_t count, void* body) {
    static_cast<QByteArray*>(body)->append(data, qsizetype(size * count));
    return size * count;
}

// What the feed that http_proxy names has counted for sources 1 to 5: requests, and 304 answers.
struct SourceCounts {
    std::array<qint64, camera::SourceCount> requests{};
    std::array<qint64, camera::SourceCount> notModified{};
};

SourceCounts feedCounts() {
    CURL* curl = curl_easy_init();
    QByteArray body;
    curl_easy_setopt(curl, CURLOPT_URL, feed::kCountsAddress);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK || status != 200)
        giveUp(QStringLiteral("the feed did not tell its counts: %1, HTTP status %2")
                   .arg(QString::fromLatin1(curl_easy_strerror(result)))
                   .arg(status));
    SourceCounts counts;
    for (const QByteArray& line : body.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        for (std::size_t i = 0; i < camera::kSources.size() && fields.size() == 3; ++i) {
            if (fields[2] == camera::kSources[i].address) {
                counts.requests[i] = fields[0].toLongLong();
                counts.notModified[i] = fields[1].toLongLong();
            }
        }
    }
    return counts;
}

// The loopback port of a proxy address "http://127.0.0.1:port".
quint16 proxyPort(const QByteArray& address) {
    const quint16 port = quint16(address.mid(address.lastIndexOf(':') + 1).toUInt());
    if (!address.startsWith("http://127.0.0.1:") || port == 0)
        giveUp(QStringLiteral("no loopback proxy in %1").arg(QString::fromLatin1(address)));
    return port;
}

// A TCP relay on a loopback port in front of a proxy on another, counting the bytes that pass it either
// way: what a program moves over the wire to its proxy and back, headers and bodies (the TCP and IP
// headers not counted). Each connection is carried by two threads, one a direction, so that neither
// direction waits for the other.
class CountingRelay {
public:
    explicit CountingRelay(quint16 to) : m_to(to) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            giveUp(QStringLiteral("the counting relay cannot listen on the loopback"));
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptAll(); });
    }

    ~CountingRelay() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR); // ends the acceptor's accept()
        m_acceptor.join();
        ::close(m_listener);
        const std::lock_guard lock(m_mutex);
        for (int socket : m_sockets)
            ::shutdown(socket, SHUT_RDWR);
        for (std::thread& carrier : m_carriers)
            carrier.join();
        for (int socket : m_sockets)
            ::close(socket);
    }
    CountingRelay(const CountingRelay&) = delete;
    CountingRelay& operator=(const CountingRelay&) = delete;

    QByteArray address() const { return "http://127.0.0.1:" + QByteArray::number(m_port); }
    qint64 bytes() const { return m_bytes; }

private:
    static sockaddr_in loopback(quint16 port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    void acceptAll() {
        while (!m_stop) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in to = loopback(m_to);
            if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                ::close(client);
                if (server >= 0)
                    ::close(server);
                continue;
            }
            // As the program and the feed do: small writes go out at once.
            const int on = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            const std::lock_guard lock(m_mutex);
            m_sockets.push_back(client);
            m_sockets.push_back(server);
            m_carriers.emplace_back([this, client, server] { carry(client, server); });
            m_carriers.emplace_back([this, client, server] { carry(server, client); });
        }
    }

    void carry(int from, int to) {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(from, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            m_bytes += got;
            for (ssize_t sent = 0; sent < got;) {
                const ssize_t wrote = ::send(to, buffer + sent, std::size_t(got - sent), MSG_NOSIGNAL);
                if (wrote < 0 && errno == EINTR)
                    continue;
                if (wrote <= 0) {
                    ::shutdown(from, SHUT_RD);
                    return;
                }
                sent += wrote;
            }
        }
        ::shutdown(to, SHUT_WR);
    }

    const quint16 m_to;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop = false;
    std::atomic<qint64> m_bytes = 0;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<int> m_sockets;
    std::vector<std::thread> m_carriers;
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
                  platform::ProgramFolders::portableIn(folder)}) {
        QObject::connect(&m_form.cameraWall(), &camera::CameraWall::cycleEnded, &m_form,
                         [this] { ++m_cyclesEnded; });
    }

    // Loads and shows the main window as the program's start does; returns at once, its first cycle
    // under way.
    void start() {
        m_engine.guard([this] { m_form.Show(); });
        if (m_engine.ended() || !m_form.isLoaded())
            giveUp(QStringLiteral("the main window did not come up"));
    }

    void pressRefresh() { m_form.control<QPushButton>(QStringLiteral("cmdRefresh"))->click(); }
    camera::CameraWall& wall() { return m_form.cameraWall(); }
    // The cycles that have ended since the window was made.
    int cyclesEnded() const { return m_cyclesEnded; }

    // The six picture controls: sources 1 to 5, then the enlarged camera.
    QList<QWidget*> pictures() const {
        QList<QWidget*> controls;
        for (const camera::CameraSource& source : camera::kSources)
            controls << m_form.control<QWidget>(QString::fromLatin1(source.control));
        controls << m_form.control<QWidget>(QStringLiteral("imgMain"));
        return controls;
    }

    // The picture controls that show a fresh picture: a control that does not says why in its tooltip.
    QList<QWidget*> goodPictures() const {
        QList<QWidget*> good = pictures();
        good.removeIf([](const QWidget* control) { return !control->toolTip().isEmpty(); });
        return good;
    }

    // The picture controls that show no fresh picture, each with why.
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
    int m_cyclesEnded = 0;
};

// Runs the event loop until the cycles that have ended number `cycles` and each of the six pictures has
// been painted as the last cycle left it.
void waitForCycles(BenchApplication& app, Program& program, int cycles) {
    const QList<QWidget*> pictures = program.pictures();
    if (!app.runUntil([&] { return program.cyclesEnded() >= cycles && app.paints.allShown(pictures); },
                      kPaintTimeoutMs))
        giveUp(QStringLiteral("a cycle did not end with its pictures painted"));
}

// A cycle started by a press of "Refresh": when it was pressed, and when the first and the last of the
// pictures it left fresh were painted.
struct Cycle {
    Clock::time_point pressed, firstShown, lastShown;
    double toFirstMs() const { return millisBetween(pressed, firstShown); }
    double toLastMs() const { return millisBetween(pressed, lastShown); }
};

// Presses "Refresh" with no cycle under way, and returns once the cycle has ended and its pictures are
// painted; the stall watch, if given, sees the whole of it.
Cycle pressedCycle(BenchApplication& app, Program& program, StallWatch* stalls = nullptr,
                   Figures* figures = nullptr) {
    if (program.wall().cycleRunning())
        giveUp(QStringLiteral("a cycle was under way before the press"));
    const int ended = program.cyclesEnded();
    app.paints.restart();
    if (stalls)
        stalls->start();
    Cycle cycle;
    cycle.pressed = Clock::now();
    program.pressRefresh();
    if (!program.wall().cycleRunning())
        giveUp(QStringLiteral("the press started no cycle"));
    waitForCycles(app, program, ended + 1);
    if (stalls)
        stalls->stop(*figures);
    const QList<QWidget*> good = program.goodPictures();
    if (good.isEmpty())
        giveUp(QStringLiteral("a cycle left no fresh picture"));
    std::tie(cycle.firstShown, cycle.lastShown) = app.paints.firstAndLastShown(good);
    return cycle;
}

// Refresh: the window started, one press to warm up, then the presses counted.
int refreshChild(BenchApplication& app, const QString& folder, int presses) {
    Program program(folder);
    program.start();
    waitForCycles(app, program, 1);
    Figures figures;
    for (int press = 0; press <= presses; ++press) {
        const Cycle cycle = pressedCycle(app, program);
        if (press > 0)
            figures[QStringLiteral("ms")] << cycle.toLastMs();
        figures.failures.insert(program.failures());
    }
    figures.rssKb = peakRssKb();
    figures.print();
    return 0;
}

// A start-up's figures, once its pictures are painted: from the launch to the end of the paint of the
// last of them, to the window's first paint and to main().
void printStartup(BenchApplication& app, Clock::time_point launched, const QList<QWidget*>& pictures,
                  const QMap<QString, QString>& failures) {
    Figures figures;
    figures[QStringLiteral("ms")] << millisBetween(launched, app.paints.firstAndLastShown(pictures).second);
    figures[QStringLiteral("window")] << millisBetween(launched, app.paints.windowPaintedAt().value());
    figures[QStringLiteral("premain")] << millisBetween(launched, mainEntered);
    figures.failures = failures;
    figures.rssKb = peakRssKb();
    figures.print();
}

// Start-up: the program's start as app/main.cpp makes it, from the launch of the process to the end of
// the paint of the last of the six pictures, and of the window's first paint.
int startupChild(BenchApplication& app, const QString& folder, Clock::time_point launched) {
    app.paints.restart();
    QApplication::setApplicationName(platform::App::title());
    QApplication::setWindowIcon(platform::App::icon());
    Program program(folder);
    program.start();
    waitForCycles(app, program, 1);
    printStartup(app, launched, program.pictures(), program.failures());
    return 0;
}

// The HTTP client's limits scaled down from its defaults (connect 8 s, low speed 8 s, total 12 s), so
// that a cycle with a source that never answers ends in about a third of a second rather than twelve,
// and the measure can take as many presses as a refresh measure.
platform::Inet::Limits shortLimits() {
    platform::Inet::Limits limits;
    limits.connectTimeoutMs = 300;
    limits.lowSpeedSeconds = 1;
    limits.totalTimeoutMs = 300;
    return limits;
}

// One source silent: the window comes up against a normal feed, since its first cycle runs while it
// loads, before its controls can be given short limits. Then the proxy becomes a feed in which source 3
// never answers; each cycle, from the press to its end, gives the first and the last of the other
// pictures painted and the longest stall of the event loop. The first cycle warms up.
int silentChild(BenchApplication& app, const QString& folder, const QString& silentFeed, int cycles) {
    Program program(folder);
    program.start();
    waitForCycles(app, program, 1);
    program.setLimits(shortLimits());
    qputenv("http_proxy", silentFeed.toLatin1()); // libcurl reads it for every new transfer
    StallWatch stalls;
    Figures figures, warmUp;
    for (int cycle = 0; cycle <= cycles; ++cycle) {
        const Cycle timed = pressedCycle(app, program, &stalls, cycle > 0 ? &figures : &warmUp);
        if (cycle > 0) {
            figures[QStringLiteral("first")] << timed.toFirstMs();
            figures[QStringLiteral("last")] << timed.toLastMs();
        }
        figures.failures.insert(program.failures());
    }
    figures.rssKb = peakRssKb();
    figures.print();
    return 0;
}

// Presses during a cycle: a press, then four more while its cycle runs (the sources are 200 ms away),
// in each round. Each round gives the presses that came while the cycle ran, the cycles that ended
// (two as intended: the first and one more) and the fewest and most requests the feed had for a source.
int pressesChild(BenchApplication& app, const QString& folder, int rounds) {
    Program program(folder);
    program.start();
    waitForCycles(app, program, 1);
    Figures figures;
    for (int round = 0; round < rounds; ++round) {
        const SourceCounts before = feedCounts();
        const int ended = program.cyclesEnded();
        int during = 0;
        int pressed = 0;
        program.pressRefresh();
        for (int ms : kPressesDuringCycle)
            QTimer::singleShot(ms, Qt::PreciseTimer, &app, [&] {
                ++pressed;
                if (program.wall().cycleRunning() && program.cyclesEnded() == ended) {
                    ++during;
                    program.pressRefresh();
                }
            });
        const int presses = int(std::size(kPressesDuringCycle));
        if (!app.runUntil([&] { return pressed == presses && !program.wall().cycleRunning(); },
                          kPaintTimeoutMs))
            giveUp(QStringLiteral("the cycles after presses during a cycle did not end"));
        // Any cycle more than that would start at the end of the one before: a while without any shows
        // there is none.
        for (int quiet = 0; quiet < 3; ++quiet) {
            app.runFor(300);
            if (!app.runUntil([&] { return !program.wall().cycleRunning(); }, kPaintTimeoutMs))
                giveUp(QStringLiteral("the cycles after presses during a cycle did not end"));
        }
        const SourceCounts after = feedCounts();
        qint64 fewest = std::numeric_limits<qint64>::max(), most = 0;
        for (std::size_t i = 0; i < after.requests.size(); ++i) {
            fewest = std::min(fewest, after.requests[i] - before.requests[i]);
            most = std::max(most, after.requests[i] - before.requests[i]);
        }
        figures[QStringLiteral("during")] << during;
        figures[QStringLiteral("cycles")] << program.cyclesEnded() - ended;
        figures[QStringLiteral("fewest-requests")] << double(fewest);
        figures[QStringLiteral("most-requests")] << double(most);
        figures.failures.insert(program.failures());
    }
    figures.rssKb = peakRssKb();
    figures.print();
    return 0;
}

// Bytes over the wire: the program's proxy becomes a counting relay in front of the feed the child was
// given. After the first cycle, each press gives the bytes its cycle moved, and the 304 answers the
// feed gave in it.
int bytesChild(BenchApplication& app, const QString& folder, int presses) {
    const QByteArray feedAddress = qgetenv("http_proxy");
    const CountingRelay relay(proxyPort(feedAddress));
    for (const char* variable : {"http_proxy", "https_proxy", "HTTPS_PROXY"})
        qputenv(variable, relay.address());
    Program program(folder);
    program.start();
    waitForCycles(app, program, 1);
    Figures figures;
    for (int press = 0; press < presses; ++press) {
        const SourceCounts before = feedCounts();
        const qint64 bytesBefore = relay.bytes();
        pressedCycle(app, program);
        figures[QStringLiteral("bytes")] << double(relay.bytes() - bytesBefore);
        const SourceCounts after = feedCounts();
        qint64 notModified = 0;
        for (std::size_t i = 0; i < after.notModified.size(); ++i)
            notModified += after.notModified[i] - before.notModified[i];
        figures[QStringLiteral("not-modified")] << double(notModified);
        figures.failures.insert(program.failures());
    }
    figures.rssKb = peakRssKb();
    figures.print();
    return 0;
}

// The RSS now ("rss-start" or "rss-end", KiB), and the CPU time the process uses while it is left idle.
void addRss(Figures& figures, const char* name) {
    figures[QString::fromLatin1(name)] << double(currentRssKb());
}

void addIdleCpu(BenchApplication& app, Figures& figures) {
    const double before = processCpuMs();
    app.runFor(kIdleMs);
    figures[QStringLiteral("idle-cpu")] << processCpuMs() - before;
}

// Memory and idle: after the first cycle, the RSS; then 200 cycles, each with its longest stall, and the
// RSS again; then the program left idle.
int longRunChild(BenchApplication& app, const QString& folder, int cycles) {
    Program program(folder);
    program.start();
    waitForCycles(app, program, 1);
    Figures figures;
    addRss(figures, "rss-start");
    {
        StallWatch stalls;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            pressedCycle(app, program, &stalls, &figures);
            figures.failures.insert(program.failures());
        }
    }
    addRss(figures, "rss-end");
    addIdleCpu(app, figures);
    figures.rssKb = peakRssKb();
    figures.print();
    return 0;
}

// --- children: the floor ----------------------------------------------------------------------

// Fetches the five pictures at once over one libcurl multi handle driven by the window's event loop,
// as libcurl's socket interface is meant to be: its sockets watched by socket notifiers, its time-outs
// by a timer. The handle keeps its connections from one round to the next. Each body is handed over as
// soon as it is in, with the round it was fetched for.
class FloorFetcher {
public:
    using Done = std::function<void(int round, int number, const QByteArray& body, const QString& failure)>;

    FloorFetcher(long timeoutMs, Done done) : m_timeoutMs(timeoutMs), m_done(std::move(done)) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_multi = curl_multi_init();
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &FloorFetcher::onSocket);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &FloorFetcher::onTimer);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    }
    ~FloorFetcher() {
        for (Transfer& transfer : m_transfers) {
            curl_multi_remove_handle(m_multi, transfer.easy);
            curl_easy_cleanup(transfer.easy);
        }
        curl_multi_cleanup(m_multi);
        qDeleteAll(m_notifiers);
    }
    FloorFetcher(const FloorFetcher&) = delete;
    FloorFetcher& operator=(const FloorFetcher&) = delete;

    // Starts fetching the five for the round; returns at once.
    void fetch(int round) {
        for (int number = 1; number <= camera::SourceCount; ++number) {
            Transfer& transfer = m_transfers.emplace_back();
            transfer.round = round;
            transfer.number = number;
            transfer.easy = curl_easy_init();
            curl_easy_setopt(transfer.easy, CURLOPT_URL, camera::source(number).address);
            curl_easy_setopt(transfer.easy, CURLOPT_TIMEOUT_MS, m_timeoutMs);
            curl_easy_setopt(transfer.easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(transfer.easy, CURLOPT_WRITEFUNCTION, collect);
            curl_easy_setopt(transfer.easy, CURLOPT_WRITEDATA, &transfer.body);
            curl_easy_setopt(transfer.easy, CURLOPT_PRIVATE, &transfer);
            curl_multi_add_handle(m_multi, transfer.easy);
        }
    }

private:
    struct Transfer {
        int round = 0;
        int number = 0;
        CURL* easy = nullptr;
        QByteArray body;
    };

    // libcurl tells which events of a socket it waits for.
    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
        auto* fetcher = static_cast<FloorFetcher*>(self);
        for (const auto& [type, wanted, event] :
             {std::tuple{QSocketNotifier::Read, what == CURL_POLL_IN || what == CURL_POLL_INOUT,
                         CURL_CSELECT_IN},
              std::tuple{QSocketNotifier::Write, what == CURL_POLL_OUT || what == CURL_POLL_INOUT,
                         CURL_CSELECT_OUT}}) {
            QSocketNotifier*& notifier = fetcher->m_notifiers[{socket, type}];
            if (!notifier && wanted) {
                notifier = new QSocketNotifier(socket, type);
                QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                                 [fetcher, socket, event = event] { fetcher->act(socket, event); });
            }
            if (notifier)
                notifier->setEnabled(wanted);
        }
        return 0;
    }

    static int onTimer(CURLM*, long timeoutMs, void* self) {
        auto* fetcher = static_cast<FloorFetcher*>(self);
        if (timeoutMs < 0)
            fetcher->m_timer.stop();
        else
            fetcher->m_timer.start(int(timeoutMs));
        return 0;
    }

    void act(curl_socket_t socket, int events) {
        int running = 0;
        curl_multi_socket_action(m_multi, socket, events, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left))
            if (message->msg == CURLMSG_DONE)
                ended(message->easy_handle, message->data.result);
    }

    void ended(CURL* easy, CURLcode result) {
        Transfer* transfer = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(m_multi, easy);
        curl_easy_cleanup(easy);
        const QString failure = result != CURLE_OK ? QString::fromLatin1(curl_easy_strerror(result))
                                : status != 200    ? QStringLiteral("HTTP status %1").arg(status)
                                                   : QString();
        m_done(transfer->round, transfer->number, transfer->body, failure);
        m_transfers.remove_if([transfer](const Transfer& kept) { return &kept == transfer; });
    }

    const long m_timeoutMs;
    const Done m_done;
    CURLM* m_multi = nullptr;
    std::list<Transfer> m_transfers;
    // A socket's notifiers are kept, disabled, while libcurl does not watch it: one that goes while its
    // own activation is delivered would be used after it went.
    QHash<std::pair<curl_socket_t, QSocketNotifier::Type>, QSocketNotifier*> m_notifiers;
    QTimer m_timer;
};

// Where the main window shows its pictures, in pixels: sources 1 to 5, then camera 1 enlarged.
constexpr std::array<QRect, camera::SourceCount + 1> kPlaces = {{{26, 88, 161, 121},
                                                                 {223, 88, 161, 121},
                                                                 {415, 88, 161, 121},
                                                                 {607, 88, 161, 121},
                                                                 {520, 272, 145, 113},
                                                                 {26, 256, 361, 265}}};
constexpr int kEnlarged = camera::SourceCount; // the enlarged camera's place

// The floor of a refresh: a bare window that fetches the five pictures at once, decodes each as soon as
// its body is in, on as many threads as the program decodes on, no larger than it is shown, stretches
// it to each place that shows it and paints it. It keeps no files: rewriting one in place costs more
// than all the rest (ext4 starts writing a file truncated and written again when it is closed).
class Floor {
public:
    explicit Floor(long timeoutMs) {
        m_decoding.setMaxThreadCount(QThread::idealThreadCount());
        for (std::size_t i = 0; i < kPlaces.size(); ++i) {
            m_pictures[i] = new FloorPicture(&m_window);
            m_pictures[i]->setGeometry(kPlaces[i]);
            m_sizes[i] = kPlaces[i].size() * m_window.devicePixelRatioF();
        }
        m_window.resize(792, 574);
        m_fetcher.emplace(timeoutMs,
                          [this](int round, int number, const QByteArray& body, const QString& failure) {
                              fetched(round, number, body, failure);
                          });
    }
    ~Floor() {
        // The decoding tasks are waited for while the window they hand their pictures to lives.
        m_fetcher.reset();
        m_decoding.waitForDone();
    }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    void show() { m_window.show(); }

    // Starts a round, as a press of "Refresh" would; returns at once.
    void start() {
        ++m_round;
        m_settled.fill(false);
        m_failures.clear();
        m_fetcher->fetch(m_round);
    }

    // Whether every source of the round has its picture or has failed, the one given aside.
    bool settled(int besides = 0) const {
        for (int number = 1; number <= camera::SourceCount; ++number)
            if (number != besides && !m_settled[std::size_t(number - 1)])
                return false;
        return true;
    }

    QList<QWidget*> pictures() const { return {m_pictures.cbegin(), m_pictures.cend()}; }

    // The places that show a picture of this round.
    QList<QWidget*> goodPictures() const {
        QList<QWidget*> good;
        for (int number = 1; number <= camera::SourceCount; ++number)
            if (m_settled[std::size_t(number - 1)] && !m_failures.contains(controlName(number)))
                for (std::size_t place : placesOf(number))
                    good << m_pictures[place];
        return good;
    }

    // The sources of this round that failed, under the names of the program's controls that show them.
    const QMap<QString, QString>& failures() const { return m_failures; }

private:
    static QString controlName(int number) { return QString::fromLatin1(camera::source(number).control); }

    static QList<std::size_t> placesOf(int number) {
        if (number == 1)
            return {0, kEnlarged};
        return {std::size_t(number - 1)};
    }

    void fetched(int round, int number, const QByteArray& body, const QString& failure) {
        if (!failure.isEmpty()) {
            settle(round, number, {}, failure);
            return;
        }
        m_decoding.start([this, round, number, body] {
            QSize largest;
            for (std::size_t place : placesOf(number))
                largest = largest.expandedTo(m_sizes[place]);
            QString problem;
            const QImage picture = platform::decodePicture(body, largest, &problem);
            QList<QImage> shown;
            if (picture.isNull())
                problem = QStringLiteral("no picture: %1").arg(problem);
            else
                for (std::size_t place : placesOf(number))
                    shown << platform::stretchedTo(picture, m_sizes[place]);
            QMetaObject::invokeMethod(
                &m_window, [this, round, number, shown, problem] { settle(round, number, shown, problem); },
                Qt::QueuedConnection);
        });
    }

    // On the window's thread: what a source's transfer and decoding came to.
    void settle(int round, int number, const QList<QImage>& shown, const QString& failure) {
        if (round != m_round)
            return;
        m_settled[std::size_t(number - 1)] = true;
        if (!failure.isEmpty()) {
            m_failures.insert(controlName(number), failure);
            return;
        }
        const QList<std::size_t> places = placesOf(number);
        for (qsizetype i = 0; i < places.size(); ++i)
            m_pictures[places[i]]->setPicture(shown[i]);
    }

    QWidget m_window;
    std::array<FloorPicture*, kPlaces.size()> m_pictures{};
    std::array<QSize, kPlaces.size()> m_sizes;
    QThreadPool m_decoding;
    int m_round = 0;
    std::array<bool, camera::SourceCount> m_settled{};
    QMap<QString, QString> m_failures;
    std::optional<FloorFetcher> m_fetcher;
};

// A round of the floor, started as a press would be, to the paint of the last picture of the round;
// with a silent source, to that of the others. The round then goes on until the silent one has failed
// too, as a cycle of the program does; the stall watch, if given, sees the whole of it.
Cycle floorRound(BenchApplication& app, Floor& floor, int silent = 0, StallWatch* stalls = nullptr,
                 Figures* figures = nullptr) {
    app.paints.restart();
    if (stalls)
        stalls->start();
    Cycle round;
    round.pressed = Clock::now();
    floor.start();
    if (!app.runUntil([&] { return floor.settled(silent) && app.paints.allShown(floor.goodPictures()); },
                      kPaintTimeoutMs))
        giveUp(QStringLiteral("the bare window's pictures were not painted"));
    const QList<QWidget*> good = floor.goodPictures();
    if (good.isEmpty())
        giveUp(QStringLiteral("a round of the bare window left no picture"));
    std::tie(round.firstShown, round.lastShown) = app.paints.firstAndLastShown(good);
    if (!app.runUntil([&] { return floor.settled(); }, kPaintTimeoutMs))
        giveUp(QStringLiteral("a transfer of the bare window outlived its limit"));
    if (stalls)
        stalls->stop(*figures);
    return round;
}

// The transfer limit of the floor, as the program's.
const long kFloorTimeoutMs = platform::Inet::Limits().totalTimeoutMs;

// Refresh floor: the window shown with its first round, one round to warm up, then the rounds counted.
int refreshFloorChild(BenchApplication& app, int rounds) {
    Floor floor(kFloorTimeoutMs);
    floor.show();
    Figures figures;
    for (int round = 0; round <= rounds + 1; ++round) {
        const Cycle timed = floorRound(app, floor);
        if (round > 1)
            figures[QStringLiteral("ms")] << timed.toLastMs();
        figures.failures.insert(floor.failures());
    }
    figures.rssKb = peakRssKb();
    figures.print();
    return 0;
}

// Start-up floor: the round started at once, the window shown meanwhile; from the launch of the process
// to the paint of the last picture, and the window's first paint.
int startupFloorChild(BenchApplication& app, Clock::time_point launched) {
    app.paints.restart();
    Floor floor(kFloorTimeoutMs);
    floor.start();
    floor.show();
    if (!app.runUntil([&] { return floor.settled() && app.paints.allShown(floor.pictures()); },
                      kPaintTimeoutMs))
        giveUp(QStringLiteral("the bare window's pictures were not painted"));
    printStartup(app, launched, floor.pictures(), floor.failures());
    return 0;
}

// One source silent, floor: its proxy the feed with the silent source from the start, the transfers
// under the program's short limits.
int silentFloorChild(BenchApplication& app, int rounds) {
    Floor floor(shortLimits().totalTimeoutMs);
    floor.show();
    StallWatch stalls;
    Figures figures, warmUp;
    for (int round = 0; round <= rounds + 1; ++round) {
        const Cycle timed = floorRound(app, floor, kSilentSource, &stalls, round > 1 ? &figures : &warmUp);
        if (round > 1) {
            figures[QStringLiteral("first")] << timed.toFirstMs();
            figures[QStringLiteral("last")] << timed.toLastMs();
        }
        figures.failures.insert(floor.failures());
    }
    figures.rssKb = peakRssKb();
    figures.print();
    return 0;
}

// Memory and idle, floor: as the program's, the bare window's rounds in place of its cycles.
int longRunFloorChild(BenchApplication& app, int rounds) {
    Floor floor(kFloorTimeoutMs);
    floor.show();
    Figures figures;
    floorRound(app, floor);
    addRss(figures, "rss-start");
    {
        StallWatch stalls;
        for (int round = 0; round < rounds; ++round) {
            floorRound(app, floor, 0, &stalls, &figures);
            figures.failures.insert(floor.failures());
        }
    }
    addRss(figures, "rss-end");
    addIdleCpu(app, figures);
    figures.rssKb = peakRssKb();
    figures.print();
    return 0;
}

// A child's arguments: the instant it was launched, the measure, then the measure's own.
int child(BenchApplication& app, const QStringList& arguments) {
    const Clock::time_point launched{Clock::duration(arguments.value(0).toLongLong())};
    const QString measure = arguments.value(1);
    // The program's measures begin with its folder.
    const QStringList own = arguments.mid(2);
    const QString folder = own.value(0);
    if (measure == QLatin1String("refresh"))
        return refreshChild(app, folder, own.value(1).toInt());
    if (measure == QLatin1String("refresh-floor"))
        return refreshFloorChild(app, own.value(0).toInt());
    if (measure == QLatin1String("startup"))
        return startupChild(app, folder, launched);
    if (measure == QLatin1String("startup-floor"))
        return startupFloorChild(app, launched);
    if (measure == QLatin1String("silent"))
        return silentChild(app, folder, own.value(1), own.value(2).toInt());
    if (measure == QLatin1String("silent-floor"))
        return silentFloorChild(app, own.value(0).toInt());
    if (measure == QLatin1String("presses"))
        return pressesChild(app, folder, own.value(1).toInt());
    if (measure == QLatin1String("bytes"))
        return bytesChild(app, folder, own.value(1).toInt());
    if (measure == QLatin1String("long-run"))
        return longRunChild(app, folder, own.value(1).toInt());
    if (measure == QLatin1String("long-run-floor"))
        return longRunFloorChild(app, own.value(0).toInt());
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

// A run of the silent-source measure, in which source 3 alone must have failed.
Figures silentRun(const Feed& feed, const QString& what, const QStringList& measure) {
    const Figures figures = runChild(feed, measure);
    QMap<QString, QString> others = figures.failures;
    if (others.remove(QString::fromLatin1(camera::source(kSilentSource).control)) == 0 || !others.isEmpty())
        throw Refused(QStringLiteral("%1: source %2 alone should fail, yet:\n    %3")
                          .arg(what)
                          .arg(kSilentSource)
                          .arg(failureList(figures.failures)));
    return figures;
}

// The program's and its floor's children of a measure, taking turns in an order that gives neither the
// first place every time; each child is given its share of the repetitions.
std::pair<Figures, Figures> takeTurns(int repetitions,
                                      const std::function<Figures(const QString& share)>& program,
                                      const std::function<Figures(const QString& share)>& floor) {
    const int turns = std::min(kTurns, repetitions);
    Figures programFigures, floorFigures;
    for (int turn = 0; turn < turns; ++turn) {
        const QString share = QString::number(repetitions / turns + (turn < repetitions % turns));
        if (turn % 2 == 0)
            floorFigures.add(floor(share));
        programFigures.add(program(share));
        if (turn % 2 == 1)
            floorFigures.add(floor(share));
    }
    return {programFigures, floorFigures};
}

// --- report -----------------------------------------------------------------------------------

// The p-th percentile, interpolated between the two nearest ranks.
double percentile(QList<double> values, double p) {
    if (values.isEmpty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const double rank = p / 100 * double(values.size() - 1);
    const auto below = qsizetype(std::floor(rank));
    const qsizetype above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (rank - double(below));
}

double median(const QList<double>& values) {
    return percentile(values, 50);
}

double mib(double kb) {
    return kb / 1024.0;
}

const char* verdict(bool met) {
    return met ? "met" : "NOT met";
}

void printTimes(const char* name, const QList<double>& ms, bool withP99 = false) {
    const auto [least, most] = std::minmax_element(ms.cbegin(), ms.cend());
    std::printf("  %-8s median %8.2f ms   p90 %8.2f ms", name, median(ms), percentile(ms, 90));
    if (withP99)
        std::printf("   p99 %8.2f ms", percentile(ms, 99));
    std::printf("   [%.2f .. %.2f] of %lld\n", ms.isEmpty() ? 0 : *least, ms.isEmpty() ? 0 : *most,
                static_cast<long long>(ms.size()));
}

// The program's figures against its floor's, the goal held at the 90th percentile.
void reportRatio(const QString& what, const QString& series, const Figures& program, const Figures& floor,
                 double goal) {
    const QList<double> programMs = program(series), floorMs = floor(series);
    const double atMedian = median(programMs) / median(floorMs);
    const double atP90 = percentile(programMs, 90) / percentile(floorMs, 90);
    std::printf("%s\n", qPrintable(what));
    printTimes("program", programMs);
    printTimes("floor", floorMs);
    std::printf("  program/floor %.2f at the median, %.2f at the 90th percentile; goal at most %.2f at the "
                "90th percentile: %s\n",
                atMedian, atP90, goal, verdict(atP90 <= goal));
    if (atP90 > goal)
        std::printf("  missed by %.0f %%: %.2f ms at the 90th percentile, %.2f ms allowed\n",
                    (atP90 / goal - 1) * 100, percentile(programMs, 90), percentile(floorMs, 90) * goal);
    std::printf("\n");
    std::fflush(stdout);
}

void reportStartup(const QString& what, const Figures& program, const Figures& floor) {
    reportRatio(what, QStringLiteral("ms"), program, floor, 1.25);
    std::printf("  the window's first paint, for comparison: program median %.2f ms, floor median %.2f ms\n",
                median(program(QStringLiteral("window"))), median(floor(QStringLiteral("window"))));
    // What the process's own code takes: the time before main() is the same binary's for both.
    const auto fromMain = [](const Figures& figures) {
        QList<double> own;
        const QList<double> total = figures(QStringLiteral("ms"));
        const QList<double> before = figures(QStringLiteral("premain"));
        for (qsizetype i = 0; i < std::min(total.size(), before.size()); ++i)
            own << total[i] - before[i];
        return own;
    };
    std::printf("  launch to main() (starting the process, linking its libraries): program median %.2f ms, "
                "floor median %.2f ms;\n  from main() to the last picture: program median %.2f ms, floor "
                "median %.2f ms\n\n",
                median(program(QStringLiteral("premain"))), median(floor(QStringLiteral("premain"))),
                median(fromMain(program)), median(fromMain(floor)));
    std::fflush(stdout);
}

void reportStalls(const QString& what, const Figures& program, const Figures& floor, double goalMs) {
    const QList<double> own = program(QStringLiteral("stall"));
    std::printf("%s\n", qPrintable(what));
    printTimes("program", own, true);
    printTimes("floor", floor(QStringLiteral("stall")), true);
    // A pause of the whole machine stops the floor's timer as well: its figures show how long.
    std::printf("  as timed, with the machine's own pauses in: program p99 %.2f ms, longest %.2f ms; floor "
                "p99 %.2f ms, longest %.2f ms\n",
                percentile(program(QStringLiteral("stall-timed")), 99),
                percentile(program(QStringLiteral("stall-timed")), 100),
                percentile(floor(QStringLiteral("stall-timed")), 99),
                percentile(floor(QStringLiteral("stall-timed")), 100));
    const double p99 = percentile(own, 99);
    std::printf("  goal at most %.0f ms at the 99th percentile, without those pauses: %s\n", goalMs,
                verdict(p99 <= goalMs));
    if (p99 > goalMs)
        std::printf("  missed by %.2f ms\n", p99 - goalMs);
    std::printf("\n");
    std::fflush(stdout);
}

void reportPresses(const QString& what, const Figures& figures) {
    std::printf("%s\n", qPrintable(what));
    const QList<double> during = figures(QStringLiteral("during")),
                        cycles = figures(QStringLiteral("cycles")),
                        fewest = figures(QStringLiteral("fewest-requests")),
                        most = figures(QStringLiteral("most-requests"));
    bool allAsIntended = true;
    for (qsizetype round = 0; round < cycles.size(); ++round) {
        // Every press came while the first cycle ran, and each source was asked for twice: once by the
        // first cycle, once by the only one more.
        const bool asIntended =
            during[round] > 0 && cycles[round] == 2 && fewest[round] == 2 && most[round] == 2;
        allAsIntended = allAsIntended && asIntended;
        std::printf(
            "  round %lld: %.0f presses during the cycle gave %.0f more cycle(s); the feed had %.0f to %.0f "
            "requests a source: %s\n",
            static_cast<long long>(round + 1), during[round], cycles[round] - 1, fewest[round], most[round],
            asIntended ? "exactly one more, as intended" : "NOT exactly one more");
    }
    std::printf("  exactly one more cycle in every round: %s\n\n", verdict(allAsIntended));
    std::fflush(stdout);
}

void reportBytes(const QString& what, const Figures& unchanged, const Figures& changed) {
    const QList<double> same = unchanged(QStringLiteral("bytes")), other = changed(QStringLiteral("bytes"));
    std::printf("%s\n", qPrintable(what));
    const auto row = [](const char* name, const QList<double>& bytes, const QList<double>& notModified) {
        const auto [least, most] = std::minmax_element(bytes.cbegin(), bytes.cend());
        const auto [fewest304, most304] = std::minmax_element(notModified.cbegin(), notModified.cend());
        std::printf(
            "  %-10s median %9.0f bytes   [%.0f .. %.0f] of %lld presses; 304 answers %.0f to %.0f of %d a "
            "press\n",
            name, median(bytes), *least, *most, static_cast<long long>(bytes.size()), *fewest304, *most304,
            camera::SourceCount);
    };
    row("unchanged", same, unchanged(QStringLiteral("not-modified")));
    row("changed", other, changed(QStringLiteral("not-modified")));
    const QList<double> notModified = unchanged(QStringLiteral("not-modified"));
    const bool all304 = std::all_of(notModified.cbegin(), notModified.cend(),
                                    [](double answers) { return answers == camera::SourceCount; });
    std::printf(
        "  unchanged/changed %.3f (%.0f bytes saved a press); every source answered 304 when unchanged: "
        "%s\n\n",
        median(same) / median(other), median(other) - median(same), verdict(all304));
    std::fflush(stdout);
}

void reportLongRun(const QString& what, const Figures& program, const Figures& floor, int cycles) {
    std::printf("%s\n", qPrintable(what));
    for (const auto& [name, figures] : {std::pair{"program", &program}, std::pair{"floor", &floor}}) {
        const double start = (*figures)(QStringLiteral("rss-start")).value(0);
        const double end = (*figures)(QStringLiteral("rss-end")).value(0);
        const double idle = (*figures)(QStringLiteral("idle-cpu")).value(0);
        std::printf("  %-8s RSS %6.1f MiB at start, %6.1f MiB after %d cycles, growth %+6.1f MiB; idle for "
                    "%d s: %7.1f ms of CPU (%.2f %% of a processor)\n",
                    name, mib(start), mib(end), cycles, mib(end - start), kIdleMs / 1000, idle,
                    idle / kIdleMs * 100);
    }
    std::printf("\n");
    std::fflush(stdout);
}

void reportLargePicture(const QString& what, const Figures& large, const Figures& normal, double goalMib) {
    const double growth = mib(double(large.rssKb - normal.rssKb));
    std::printf("%s\n", qPrintable(what));
    std::printf("  large    peak RSS %6.1f MiB, refresh median %8.2f ms\n", mib(double(large.rssKb)),
                median(large(QStringLiteral("ms"))));
    std::printf("  normal   peak RSS %6.1f MiB, refresh median %8.2f ms\n", mib(double(normal.rssKb)),
                median(normal(QStringLiteral("ms"))));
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
    // Presses cost little beside launches: the refresh and silent-source measures take twice as many,
    // for steadier 90th percentiles, and a refresh with the sources 0 ms away, a few milliseconds a
    // press, five times as many.
    const int presses = 2 * repetitions;
    const int nearPresses = 5 * repetitions;
    std::printf("Quendral Zedi benchmark: %d repetitions a measure (%d presses a refresh measure, %d with "
                "the sources 0 ms away), floors measured in this run\n\n",
                repetitions, presses, nearPresses);

    // Every request gets another picture than the one before it, so that every press is decoded and
    // painted anew, by the program and by its floor alike.
    const QString changing = QStringLiteral("--changing");
    const Feed near{QStringList{changing}};
    const Feed far{QStringList{changing, QStringLiteral("--delay"), QStringLiteral("200")}};

    // Refresh.
    {
        const Feed middle{QStringList{changing, QStringLiteral("--delay"), QStringLiteral("50")}};
        const std::pair<int, const Feed*> distances[] = {{0, &near}, {50, &middle}, {200, &far}};
        for (const auto& distance : distances) {
            // Plain variables rather than a structured binding: clang 14 cannot capture a binding in
            // the lambdas below.
            const int delay = distance.first;
            const Feed* const feed = distance.second;
            const QString what =
                QStringLiteral("refresh, sources %1 ms away: press to the last of the six pictures painted")
                    .arg(delay);
            const QString folder = programFolder(scratch, QStringLiteral("refresh%1").arg(delay));
            const auto [program, floor] = takeTurns(
                delay == 0 ? nearPresses : presses,
                [&](const QString& share) {
                    return timedRun(*feed, what, {QStringLiteral("refresh"), folder, share});
                },
                [&](const QString& share) {
                    return timedRun(*feed, what, {QStringLiteral("refresh-floor"), share});
                });
            reportRatio(what, QStringLiteral("ms"), program, floor, 1.25);
        }
    }

    // Start-up: the launches take turns, so that the program and its floor at both distances meet the
    // machine in the same moods. The first round warms the caches up and is not counted.
    {
        const QString folder = programFolder(scratch, QStringLiteral("startup"));
        const QStringList program{QStringLiteral("startup"), folder};
        const QStringList floor{QStringLiteral("startup-floor")};
        Figures programNear, floorNear, programFar, floorFar;
        for (int launch = 0; launch <= repetitions; ++launch) {
            const bool counted = launch > 0;
            const Figures fn = timedRun(near, QStringLiteral("start-up floor"), floor);
            const Figures pn = timedRun(near, QStringLiteral("start-up"), program);
            const Figures pf = timedRun(far, QStringLiteral("start-up"), program);
            const Figures ff = timedRun(far, QStringLiteral("start-up floor"), floor);
            if (counted) {
                floorNear.add(fn);
                programNear.add(pn);
                programFar.add(pf);
                floorFar.add(ff);
            }
        }
        reportStartup(
            QStringLiteral("start-up, sources 0 ms away: launch to the last of the six pictures painted"),
            programNear, floorNear);
        reportStartup(
            QStringLiteral("start-up, sources 200 ms away: launch to the last of the six pictures painted"),
            programFar, floorFar);
    }

    // One source silent; its cycles' stalls are reported with those of the long run.
    Figures silentProgram, silentFloor;
    {
        const Feed silent{QStringList{changing, QStringLiteral("--silent"), QString::number(kSilentSource)}};
        const QString what = QStringLiteral("source %1 silent").arg(kSilentSource);
        const QString folder = programFolder(scratch, QStringLiteral("silent"));
        std::tie(silentProgram, silentFloor) = takeTurns(
            presses,
            [&](const QString& share) {
                return silentRun(near, what, {QStringLiteral("silent"), folder, silent.address(), share});
            },
            [&](const QString& share) {
                return silentRun(silent, what, {QStringLiteral("silent-floor"), share});
            });
        reportRatio(
            QStringLiteral("source %1 silent, the others 0 ms away: press to the first good picture painted")
                .arg(kSilentSource),
            QStringLiteral("first"), silentProgram, silentFloor, 1.25);
        reportRatio(
            QStringLiteral("source %1 silent, the others 0 ms away: press to the last good picture painted")
                .arg(kSilentSource),
            QStringLiteral("last"), silentProgram, silentFloor, 1.25);
    }

    // Memory and idle over a long run, whose cycles give most of the stalls.
    const QString longRunWhat = QStringLiteral("%1 cycles, sources 0 ms away").arg(kLongRunCycles);
    const QString cycles = QString::number(kLongRunCycles);
    const Figures longRun =
        timedRun(near, longRunWhat,
                 {QStringLiteral("long-run"), programFolder(scratch, QStringLiteral("long-run")), cycles});
    const Figures longRunFloor = timedRun(near, longRunWhat, {QStringLiteral("long-run-floor"), cycles});
    {
        Figures program = longRun, floor = longRunFloor;
        program.add(silentProgram);
        floor.add(silentFloor);
        reportStalls(
            QStringLiteral("longest stall of the event loop in each cycle (1 ms timer): the %1 cycles of "
                           "the memory measure and those with source %2 silent")
                .arg(kLongRunCycles)
                .arg(kSilentSource),
            program, floor, 16);
    }

    // Presses during a cycle, with the sources far enough away that a cycle lasts for all of them.
    reportPresses(
        QStringLiteral("presses of Refresh during a cycle, sources 200 ms away: a press, then %1 more at "
                       "%2 to %3 ms")
            .arg(int(std::size(kPressesDuringCycle)))
            .arg(kPressesDuringCycle[0])
            .arg(kPressesDuringCycle[std::size(kPressesDuringCycle) - 1]),
        timedRun(far, QStringLiteral("presses during a cycle"),
                 {QStringLiteral("presses"), programFolder(scratch, QStringLiteral("presses")),
                  QString::number(std::max(3, repetitions / 5))}));

    // Bytes over the wire.
    {
        const Feed frozen{QStringList{QStringLiteral("--frozen")}};
        const QString presses = QString::number(std::max(3, repetitions / 5));
        const QString what = QStringLiteral("bytes over the wire");
        const Figures unchanged =
            timedRun(frozen, what,
                     {QStringLiteral("bytes"), programFolder(scratch, QStringLiteral("unchanged")), presses});
        const Figures changed =
            timedRun(near, what,
                     {QStringLiteral("bytes"), programFolder(scratch, QStringLiteral("changed")), presses});
        reportBytes(
            QStringLiteral("bytes over the wire a Refresh moves, both ways, headers and bodies: every "
                           "picture unchanged (the feed answers 304) against every picture changed"),
            unchanged, changed);
    }

    reportLongRun(QStringLiteral("memory over %1 and idle CPU time afterwards").arg(longRunWhat), longRun,
                  longRunFloor, kLongRunCycles);

    // Peak RSS: the same presses with the normal feed and with camera 1 sending 8000x6000, another
    // picture at every press. A failure with the large picture is reported, not refused, so that its
    // figure is seen.
    {
        const Feed large{QStringList{changing, QStringLiteral("--big"), QStringLiteral("1")}};
        const QString presses = QStringLiteral("2");
        const QString what =
            QStringLiteral("peak RSS with camera 1 sending 8000x6000 pictures, refresh timed too");
        const Figures normal =
            timedRun(near, what,
                     {QStringLiteral("refresh"), programFolder(scratch, QStringLiteral("memory")), presses});
        const Figures program =
            runChild(large, {QStringLiteral("refresh"),
                             programFolder(scratch, QStringLiteral("memory-large")), presses});
        reportLargePicture(what, program, normal, 64);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    mainEntered = Clock::now();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == QLatin1String("--child"))
        return child(application, arguments.mid(2));
    try {
        return parent(arguments.size() > 1 ? std::max(3, arguments[1].toInt()) : 20);
    } catch (const Refused& refused) {
        std::fflush(stdout);
        std::fprintf(stderr, "quendral-bench: %s\n", refused.what());
        return 1;
    }
}
