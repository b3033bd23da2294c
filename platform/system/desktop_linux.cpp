#include "desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

// xdg-open behind QDesktopServices; it has no show command, no parameters and no working directory
// for an address, so only the operation and the address count here.
void SystemDesktop::ShellExecute(quintptr, const QString& operation, const QString& file, const QString&,
                                 const QString&, int) {
    if (operation.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0)
        return;
    const QUrl url = QUrl::fromUserInput(file);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

} // namespace platform
