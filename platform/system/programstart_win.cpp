/*
 * On Windows, sets the started program's startup information so its first window shows normally
 * for ShowNormalFocus and in the default state otherwise.
 */
#include <qt_windows.h>

#include "programstart.h"
#include "programstart_internal.h"

#include <QProcess>

namespace platform {

void applyWindowStyle(QProcess& process, int windowStyle) {
    const WORD show = windowStyle == ShowNormalFocus ? SW_SHOWNORMAL : SW_SHOWDEFAULT;
    process.setCreateProcessArgumentsModifier([show](QProcess::CreateProcessArguments* arguments) {
        arguments->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        arguments->startupInfo->wShowWindow = show;
    });
}

} // namespace platform
