// The local feed: serves the camera wall's pictures and the forecast page on a loopback port as
// an HTTP proxy. Prints its proxy address on the first line of its output and runs until it is
// sent SIGTERM or SIGINT.
#include "feedserver.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>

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
    parser.process(app);
    feed::FeedServer::Distance distance;
    distance.delayMs = parser.value(QStringLiteral("delay")).toInt();
    for (const QString& source : parser.values(QStringLiteral("silent")))
        distance.silent << source.toInt();

    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr); // the server's threads inherit the mask

    feed::FeedServer server(distance);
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
