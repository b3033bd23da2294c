#include "app.h"

#include "version.h"

#include <QCoreApplication>
#include <QDir>

namespace platform {

int App::Major() {
    return QUENDRAL_VERSION_MAJOR;
}
int App::Minor() {
    return QUENDRAL_VERSION_MINOR;
}
QString App::title() {
    return QStringLiteral(QUENDRAL_PROJECT_NAME);
}

QString App::Path() {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QIcon App::icon() {
    static const QIcon programIcon = [] {
        QIcon icon(QStringLiteral(":/quendral/quendral.ico"));
        for (const int size : {22, 24, 48, 64, 128, 256})
            icon.addFile(QStringLiteral(":/quendral/icons/quendral-zedi-%1.png").arg(size),
                         QSize(size, size));
        return icon;
    }();
    return programIcon;
}

} // namespace platform
