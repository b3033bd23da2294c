#include "messagebox.h"

#include "app.h"

#include <QMessageBox>

namespace platform {

int DesktopMessageBox::show(const QString& prompt, int, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, prompt, QMessageBox::Ok);
    box.setWindowIcon(App::icon());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return MsgResultOk;
}

} // namespace platform
