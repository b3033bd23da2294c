#pragma once

class QProcess;

namespace platform {

// Gives a program about to start the window style of the system's own calls, where the system has
// them.
void applyWindowStyle(QProcess& process, int windowStyle);

} // namespace platform
