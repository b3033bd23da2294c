// Measures, against the local feed in one run, the median of several repetitions of:
//  - the refresh cycle ("Refresh" pressed on the shown main window) against a floor of five
//    sequential libcurl fetches of the same addresses, five file writes and five decodes;
//  - start-up to the main window's first paint against a bare Qt window showing six pictures.
// Each measurement runs in a child process of its own, so each reports its own peak RSS.
#include "app/frmmain.h"
#include "camera/camerasources.h"

#include "platform/forms/app.h"
#include "platform/forms/engine.h"
#include "platform/forms/messagebox.h"
#include "platform/system/desktop.h"
#include "platform/system/programstart.h"
#include "platform/system/registry.h"
#include "platform/time/clock.h"

#include <curl/curl.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

// The system's own services, as the program has them, with the program standing in a folder of the
// benchmark's.
struct SystemServices {
    platform::DesktopMessageBox messageBox;
    platform::ProcessEnd processEnd;
    platform::Engine engine{messageBox, processEnd};
    const platform::SystemClock clock;
    platform::SystemDesktop desktop;
    platform::SystemProgramStart programStart;
    platform::SystemRegistry registry;

    app::Services in(const QString& folder) { return {engine, clock, desktop, programStart, registry, folder}; }
};

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

void printResult(const QList<double>& millis) {
    QStringList parts;
    for (double ms : millis)
        parts << QString::number(ms, 'f', 3);
    std::printf("%s rss=%ld\n", qPrintable(parts.join(QLatin1Char(','))), peakRssKb());
    std::fflush(stdout);
}

// --- children ---------------------------------------------------------------------------------

size_t collect(char* data, size_t size, size_t count, void* body) {
    static_cast<QByteArray*>(body)->append(data, qsizetype(size * count));
    return size * count;
}

int floorChild(const QString& folder, int repetitions) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* handles[5];
    for (CURL*& handle : handles)
        handle = curl_easy_init();
    QList<double> millis;
    for (int rep = 0; rep <= repetitions; ++rep) { // the first round warms up and is not counted
        QElapsedTimer clock;
        clock.start();
        QByteArray bodies[5];
        for (int i = 0; i < 5; ++i) {
            curl_easy_setopt(handles[i], CURLOPT_URL, camera::kSources[std::size_t(i)].address);
            curl_easy_setopt(handles[i], CURLOPT_WRITEFUNCTION, collect);
            curl_easy_setopt(handles[i], CURLOPT_WRITEDATA, &bodies[i]);
            if (curl_easy_perform(handles[i]) != CURLE_OK)
                return 2;
        }
        for (int i = 0; i < 5; ++i) {
            QFile file(QDir(folder).filePath(QStringLiteral("floor%1.gif").arg(i + 1)));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(bodies[i]) != bodies[i].size())
                return 3;
        }
        for (const QByteArray& body : bodies)
            if (QImage::fromData(body).isNull())
                return 4;
        if (rep > 0)
            millis << clock.nsecsElapsed() / 1e6;
    }
    for (CURL* handle : handles)
        curl_easy_cleanup(handle);
    printResult(millis);
    return 0;
}

// A failed source does not end the program; it leaves its reason in the picture's tooltip. A run
// with any failure measures something else than the cycle and must not count.
bool allSourcesShown(const app::frmMain& form) {
    for (const char* name : {"imgLV1", "imgLV2", "imgLV3", "imgLV4", "imgMain", "imgWeather"}) {
        const QString failure = form.control<QWidget>(QString::fromLatin1(name))->toolTip();
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "bench: %s: %s\n", name, qPrintable(failure));
            return false;
        }
    }
    return true;
}

int cycleChild(const QString& folder, int repetitions) {
    SystemServices system;
    app::frmMain form(system.in(folder));
    system.engine.guard([&] { form.Show(); });
    if (system.engine.ended())
        return 2;
    QCoreApplication::processEvents();
    auto* refresh = form.control<QPushButton>(QStringLiteral("cmdRefresh"));
    QList<double> millis;
    for (int rep = 0; rep <= repetitions; ++rep) {
        QElapsedTimer clock;
        clock.start();
        refresh->click();
        if (!allSourcesShown(form))
            return 3;
        if (rep > 0)
            millis << clock.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents(); // the paint of the new pictures, between presses
    }
    printResult(millis);
    return 0;
}

// Prints "shown" once the window has painted for the first time, then ends the event loop.
class FirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    printResult({});
                    QCoreApplication::exit(0); // quit() would close the windows first
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

int startupChild(const QString& folder, bool bare) {
    FirstPaint firstPaint;
    if (bare) {
        QWidget window;
        const QRect places[] = {{26, 88, 161, 121},  {223, 88, 161, 121}, {415, 88, 161, 121},
                                {607, 88, 161, 121}, {26, 256, 361, 265}, {520, 272, 145, 113}};
        const int sources[] = {1, 2, 3, 4, 1, 5};
        for (int i = 0; i < 6; ++i) {
            auto* label = new QLabel(&window);
            label->setGeometry(places[i]);
            label->setScaledContents(true);
            label->setPixmap(QPixmap(QDir(folder).filePath(QStringLiteral("capture%1.gif").arg(sources[i]))));
        }
        window.resize(792, 574);
        window.installEventFilter(&firstPaint);
        window.show();
        return QApplication::exec();
    }
    QApplication::setApplicationName(platform::App::title());
    QApplication::setWindowIcon(platform::App::icon());
    SystemServices system;
    app::frmMain form(system.in(folder));
    form.load();
    form.window()->installEventFilter(&firstPaint);
    system.engine.guard([&] { form.Show(); });
    const int status = QApplication::exec();
    return status == 0 && allSourcesShown(form) ? 0 : 3;
}

// --- parent -----------------------------------------------------------------------------------

struct Run {
    QList<double> millis;
    long rssKb = 0;
    double wallMs = 0;
};

Run runChild(const QProcessEnvironment& environment, const QStringList& arguments) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    Run run;
    if (!child.waitForReadyRead(120000))
        qFatal("bench child %s gave no result", qPrintable(arguments.join(' ')));
    run.wallMs = clock.nsecsElapsed() / 1e6;
    const QString line = QString::fromLatin1(child.readLine()).trimmed();
    if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        qFatal("bench child %s failed", qPrintable(arguments.join(' ')));
    const QStringList fields = line.split(QLatin1Char(' '));
    for (const QString& ms : fields.first().split(QLatin1Char(','), Qt::SkipEmptyParts))
        run.millis << ms.toDouble();
    run.rssKb = fields.last().section(QLatin1Char('='), 1).toLong();
    return run;
}

void report(const char* what, double measured, long measuredRss, double floor, long floorRss, double goal) {
    const double ratio = measured / floor;
    std::printf("%-9s %8.2f ms (peak RSS %6.1f MiB)  floor %8.2f ms (peak RSS %6.1f MiB)  ratio %.2f  goal "
                "<= %.2f  %s\n",
                what, measured, measuredRss / 1024.0, floor, floorRss / 1024.0, ratio, goal,
                ratio <= goal ? "met" : "NOT met");
}

int parent(int repetitions) {
    QProcess feed;
    feed.start(QStringLiteral(QUENDRAL_FEED_PATH), {});
    if (!feed.waitForStarted() || !feed.waitForReadyRead(10000))
        qFatal("the local feed did not start");
    const QString proxy = QString::fromLatin1(feed.readLine()).trimmed();
    if (!proxy.startsWith(QLatin1String("http://127.0.0.1:")))
        qFatal("the local feed gave no loopback address");

    QTemporaryDir folder;
    const QDir built(QStringLiteral(QUENDRAL_BIN_PATH));
    for (const QString& name : built.entryList(QDir::Files))
        if (!name.startsWith(QLatin1String("capture")))
            QFile::copy(built.filePath(name), folder.filePath(name));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("http_proxy"), proxy);
    environment.remove(QStringLiteral("no_proxy"));
    environment.remove(QStringLiteral("NO_PROXY"));

    const QString reps = QString::number(repetitions);
    const Run cycle = runChild(environment, {"--child", "cycle", folder.path(), reps});
    const Run floor = runChild(environment, {"--child", "floor", folder.path(), reps});

    QList<double> app, bare;
    long appRss = 0, bareRss = 0;
    for (int rep = 0; rep < std::max(5, repetitions / 2); ++rep) {
        const Run a = runChild(environment, {"--child", "startup-app", folder.path()});
        const Run b = runChild(environment, {"--child", "startup-bare", folder.path()});
        app << a.wallMs;
        bare << b.wallMs;
        appRss = std::max(appRss, a.rssKb);
        bareRss = std::max(bareRss, b.rssKb);
    }
    feed.terminate();
    feed.waitForFinished(10000);

    std::printf("median of %d repetitions (start-up: %lld), local feed at %s\n", repetitions,
                static_cast<long long>(app.size()), qPrintable(proxy));
    report("cycle", median(cycle.millis), cycle.rssKb, median(floor.millis), floor.rssKb, 1.25);
    report("start-up", median(app), appRss, median(bare), bareRss, 1.5);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() >= 4 && arguments[1] == QLatin1String("--child")) {
        const QString& mode = arguments[2];
        const QString& folder = arguments[3];
        const int reps = arguments.size() > 4 ? arguments[4].toInt() : 1;
        if (mode == QLatin1String("floor"))
            return floorChild(folder, reps);
        if (mode == QLatin1String("cycle"))
            return cycleChild(folder, reps);
        return startupChild(folder, mode == QLatin1String("startup-bare"));
    }
    return parent(arguments.size() > 1 ? std::max(3, arguments[1].toInt()) : 15);
}
