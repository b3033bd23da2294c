/*
 * Shows a modal message box titled with the program's title when none is given, or hands the call
 * to a handler set in its place, which a function-local static holds.
 */
#include "messagebox.h"

#include "app.h"

#include <QMessageBox>

namespace platform {

namespace {
MsgBoxHandler& handler() {
    static MsgBoxHandler current;
    return current;
}

int showMessageBox(const QString& prompt, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, prompt, QMessageBox::Ok);
    box.setWindowIcon(App::icon());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return MsgResultOk;
}
} // namespace

int MsgBox(const QString& prompt, int buttons, const QString& title) {
    const QString shownTitle = title.isEmpty() ? App::Title() : title;
    if (handler())
        return handler()(prompt, buttons, shownTitle);
    // The built-in box has only an OK button and ignores buttons, so it always answers OK.
    return showMessageBox(prompt, shownTitle);
}

void setMsgBoxHandler(MsgBoxHandler h) { handler() = std::move(h); }

} // namespace platform
