#pragma once

#include <optional>

namespace app {

// Answers --help and --version on standard output, before any window or display is needed. Returns
// the exit status when the command line asked for one of them, or nothing when the program is to
// run; every other argument is left to Qt.
std::optional<int> answerInformationRequest(int argc, const char* const* argv);

} // namespace app
