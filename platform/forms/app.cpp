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
    static const QIcon programIcon(QStringLiteral(":/quendral/quendral.ico"));
    return programIcon;
}

} // namespace platform
