#include "shell.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h> // needs windows.h first
#undef ShellExecute   // the system's macro would rename the method below
#else
#include <QDesktopServices>
#include <QUrl>
#endif

namespace platform {

namespace {

#ifdef Q_OS_WIN
class DesktopShell final : public Shell {
public:
    void ShellExecute(quintptr hwnd, const QString& operation, const QString& file, const QString& parameters,
                      const QString& directory, int showCommand) override {
        const QByteArray op = operation.toLocal8Bit();
        const QByteArray target = file.toLocal8Bit();
        const QByteArray params = parameters.toLocal8Bit();
        const QByteArray dir = directory.toLocal8Bit();
        ::ShellExecuteA(reinterpret_cast<HWND>(hwnd), op.constData(), target.constData(),
                        parameters.isNull() ? nullptr : params.constData(),
                        directory.isNull() ? nullptr : dir.constData(), showCommand);
    }
};
#else
// xdg-open behind QDesktopServices; it has no show command, no parameters and no working
// directory for an address, so only the operation and the address count here.
class DesktopShell final : public Shell {
public:
    void ShellExecute(quintptr, const QString& operation, const QString& file, const QString&, const QString&,
                      int) override {
        if (operation.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0)
            return;
        const QUrl url = QUrl::fromUserInput(file);
        if (url.isValid())
            QDesktopServices::openUrl(url);
    }
};
#endif

Shell* current = nullptr;

} // namespace

Shell& Shell::instance() {
    static DesktopShell desktop;
    return current ? *current : desktop;
}

void Shell::setInstance(Shell* shell) {
    current = shell;
}

} // namespace platform
