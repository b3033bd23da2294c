#include "screen.h"

#include "platform/error/runtimeerror.h"
#include "platform/picture/picture.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>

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

QImage LoadPicture(const QString& path, QSize shownSize) {
    QFile file(path);
    if (!QFileInfo(path).isFile())
        throw RuntimeError(err::FileNotFound, QStringLiteral("File not found: %1").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(err::PathFileAccess,
                           QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QString problem;
    const QImage picture = decodePicture(file.readAll(), shownSize, &problem);
    if (picture.isNull())
        throw RuntimeError(err::InvalidPicture,
                           QStringLiteral("Invalid picture: %1 (%2)").arg(path, problem));
    return picture;
}

} // namespace platform
