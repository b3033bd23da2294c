#pragma once

#include <functional>

namespace platform {

// Calls end from the event loop when the session asks the program to end (SIGTERM or SIGINT where the
// system has signals).
void endOnSessionRequest(std::function<void()> end);

} // namespace platform
