#include "screen.h"

#include "platform/error/runtimeerror.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QImageReader>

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
    currentPointer = pointer;
}

int Screen::MousePointer() { return currentPointer; }

void doEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QImage LoadPicture(const QString& path) {
    QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw RuntimeError(err::FileNotFound, QStringLiteral("File not found: %1").arg(path));
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage picture = reader.read();
    if (picture.isNull())
        throw RuntimeError(err::InvalidPicture,
                           QStringLiteral("Invalid picture: %1 (%2)").arg(path, reader.errorString()));
    return picture;
}

} // namespace platform
