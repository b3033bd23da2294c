// The local feed: serves the camera wall's pictures and the forecast page on a loopback port as
// an HTTP proxy. Prints its proxy address on the first line of its output and runs until it is
// sent SIGTERM or SIGINT. The number of requests it had for each address is the answer for
// feed::kCountsAddress.
#include "feedserver.h"

#include "camera/camerasources.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// The option's value as a number from first to last; ends the feed with a message otherwise.
int numberIn(const QString& value, int first, int last, const char* option) {
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number < first || number > last) {
        std::fprintf(stderr, "quendral-feed: %s takes a number from %d to %d, not \"%s\"\n", option, first,
                     last, qPrintable(value));
        std::exit(2);
    }
    return number;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // draws into images only; needs no display
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quendral-feed"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local picture feed for Quendral Zedi"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Loopback port to listen on (0: any free one)."),
                      QStringLiteral("port"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("delay"),
                      QStringLiteral("Milliseconds each answer waits, as a remote server's would."),
                      QStringLiteral("ms"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("silent"),
                      QStringLiteral("A source (1 to 5) that accepts its requests and never answers; may be "
                                     "given more than once."),
                      QStringLiteral("source")});
    parser.addOption({QStringLiteral("big"),
                      QStringLiteral("A camera (1 to 4) that sends one 8000x6000 JPEG, drawn once at start, "
                                     "instead of its live pictures; two in turn with --changing."),
                      QStringLiteral("camera")});
    parser.addOption(
        {QStringLiteral("frozen"),
         QStringLiteral("Each picture drawn once, at its first request, and sent the same ever "
                        "after: a request that sends its ETag or Last-Modified back gets 304.")});
    parser.addOption(
        {QStringLiteral("changing"),
         QStringLiteral("Every request for a picture gets another one than the request before it: "
                        "two drawn at start for each source, served in turn.")});
    parser.process(app);
    if (parser.isSet(QStringLiteral("frozen")) && parser.isSet(QStringLiteral("changing"))) {
        std::fprintf(stderr, "quendral-feed: --frozen and --changing exclude each other\n");
        return 2;
    }
    feed::FeedServer::Distance distance;
    distance.delayMs = parser.value(QStringLiteral("delay")).toInt();
    for (const QString& source : parser.values(QStringLiteral("silent")))
        distance.silent << numberIn(source, 1, camera::SourceCount, "--silent");
    const int bigCamera = parser.isSet(QStringLiteral("big"))
                              ? numberIn(parser.value(QStringLiteral("big")), 1, 4, "--big")
                              : 0;

    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr); // the server's threads inherit the mask

    feed::FeedServer server(distance);
    if (parser.isSet(QStringLiteral("frozen")))
        server.setPictures(feed::FeedServer::Pictures::Frozen);
    else if (parser.isSet(QStringLiteral("changing")))
        server.setPictures(feed::FeedServer::Pictures::Changing);
    if (bigCamera != 0)
        server.serveLargePicture(bigCamera, QSize(8000, 6000));
    if (!server.start(parser.value(QStringLiteral("port")).toInt())) {
        std::fprintf(stderr, "quendral-feed: cannot listen on 127.0.0.1:%s\n",
                     qPrintable(parser.value(QStringLiteral("port"))));
        return 1;
    }
    std::printf("http://127.0.0.1:%d\n", server.port());
    std::fflush(stdout);

    int received = 0;
    sigwait(&endSignals, &received);
    server.stop();
    return 0;
}
