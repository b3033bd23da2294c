#include "messagebox.h"

#include "app.h"
#include "focusring.h"
#include "formpalette.h"

#include <QMessageBox>

namespace platform {

int DesktopMessageBox::show(const QString& prompt, int buttons, const QString& title) {
    const auto icon =
        (buttons & MsgExclamation) == MsgExclamation ? QMessageBox::Warning : QMessageBox::NoIcon;
    QMessageBox box(icon, title, prompt, QMessageBox::Ok);
    box.setWindowIcon(App::icon());
    box.setWindowModality(Qt::ApplicationModal);
    // The box is one of the program's windows: it takes their palette and shows its focus as they do.
    keepFormPalette(&box);
    showFocusRing(&box);
    box.exec();
    return MsgResultOk;
}

} // namespace platform
