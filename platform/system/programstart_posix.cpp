#include "programstart_internal.h"

namespace platform {

// A started program here opens its windows as its own settings say.
void applyWindowStyle(QProcess&, int) {}

} // namespace platform
