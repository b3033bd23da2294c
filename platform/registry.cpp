/*
 * Keeps the registry a test may set; otherwise the system's own registry answers.
 */
#include "registry.h"

namespace platform {

namespace {
Registry* current = nullptr;
}

Registry& Registry::instance() {
    return current ? *current : system();
}

void Registry::setInstance(Registry* registry) {
    current = registry;
}

} // namespace platform
