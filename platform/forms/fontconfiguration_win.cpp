#include "fontconfiguration.h"

namespace platform {

// The system keeps its fonts ready for every program: there is nothing to read ahead.
FontConfigurationReader::FontConfigurationReader() = default;

FontConfigurationReader::~FontConfigurationReader() = default;

void FontConfigurationReader::wait() {}

} // namespace platform
