#include <windows.h>

#include <shellapi.h> // needs windows.h first
#undef ShellExecute   // the system's macro would rename the method below
#undef SW_SHOW        // the system's macro, of the same value, would break the constant in desktop.h

#include "desktop.h"

namespace platform {

void SystemDesktop::ShellExecute(quintptr hwnd, const QString& operation, const QString& file,
                                 const QString& parameters, const QString& directory, int showCommand) {
    const QByteArray op = operation.toLocal8Bit();
    const QByteArray target = file.toLocal8Bit();
    const QByteArray params = parameters.toLocal8Bit();
    const QByteArray dir = directory.toLocal8Bit();
    ::ShellExecuteA(reinterpret_cast<HWND>(hwnd), op.constData(), target.constData(),
                    parameters.isNull() ? nullptr : params.constData(),
                    directory.isNull() ? nullptr : dir.constData(), showCommand);
}

} // namespace platform
