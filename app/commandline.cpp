#include "commandline.h"

#include "platform/forms/app.h"

#include <cstdio>
#include <cstring>

namespace app {

namespace {

const char kHelp[] = "Usage: quendral-zedi [Qt options]\n"
                     "Shows the city of Quendral: four live camera pictures, the current weather and\n"
                     "the time to your next vacation.\n"
                     "\n"
                     "  -h, --help     print this help and exit\n"
                     "  -v, --version  print the version and exit\n"
                     "\n"
                     "Pictures are fetched over HTTP, through the proxy in http_proxy if it is set.\n"
                     "An installed program keeps the vacation date in $XDG_DATA_HOME/quendral-zedi and\n"
                     "the pictures in $XDG_CACHE_HOME/quendral-zedi; see quendral-zedi(1).\n";

bool is(const char* argument, const char* shortName, const char* longName) {
    return std::strcmp(argument, shortName) == 0 || std::strcmp(argument, longName) == 0;
}

} // namespace

std::optional<int> answerInformationRequest(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (is(argv[i], "-h", "--help")) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (is(argv[i], "-v", "--version")) {
            std::printf("Quendral Zedi %d.%d\n", platform::App::Major(), platform::App::Minor());
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace app
