#pragma once

#include <functional>

namespace platform {

// Calls end from the event loop when the session asks the program to end: SIGTERM, SIGINT or SIGHUP
// where the system has signals (SIGHUP not when the program was started with it ignored, as by nohup).
void endOnSessionRequest(std::function<void()> end);

} // namespace platform
