#include "fontconfiguration.h"

#include <fontconfig/fontconfig.h>

namespace platform {

// Reading the configuration files and the font caches is most of the cost of a program's first text.
// Qt reads them through the same library, which keeps the configuration once read.
FontConfigurationReader::FontConfigurationReader() : m_reader([] { FcInit(); }) {}

FontConfigurationReader::~FontConfigurationReader() {
    wait();
}

void FontConfigurationReader::wait() {
    if (m_reader.joinable())
        m_reader.join();
}

} // namespace platform
