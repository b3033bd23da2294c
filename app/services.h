#pragma once

#include "platform/system/programfolders.h"

namespace platform {
class Clock;
class Desktop;
class Engine;
class ProgramStart;
class Registry;
} // namespace platform

namespace app {

// What the program's windows use of the world outside: main() gives the system's own, a test its fakes.
struct Services {
    platform::Engine& engine;
    const platform::Clock& clock;
    platform::Desktop& desktop;
    platform::ProgramStart& programStart;
    platform::Registry& registry;
    platform::ProgramFolders folders; // where the program's files are, decided once at start
};

} // namespace app
