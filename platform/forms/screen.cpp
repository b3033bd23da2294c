/*
 * Keeps one application-wide override cursor for the chosen pointer shape, and remembers the shape
 * so that each change first restores the override it pushed before.
 */
#include "screen.h"

#include <QApplication>
#include <QCursor>

namespace platform {

namespace {
int currentPointer = PointerDefault;
}

void Screen::setMousePointer(int pointer) {
    if (pointer == currentPointer)
        return;
    if (currentPointer != PointerDefault)
        QApplication::restoreOverrideCursor();
    if (pointer == PointerHourglass)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else if (pointer == PointerArrowHourglass)
        QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    else
        pointer = PointerDefault;
    currentPointer = pointer;
}

int Screen::MousePointer() {
    return currentPointer;
}

} // namespace platform
