/*
 * Answers the program's version, title, icon and folder. The folder is the one given to
 * setPathOverride while that is not empty, and the executable's folder otherwise, always with the
 * platform's separators. The icon is loaded from the resource once and then handed out as copies.
 */
#include "app.h"

#include "version.h"

#include <QCoreApplication>
#include <QDir>

namespace platform {

namespace {
QString& pathOverride() {
    static QString folder;
    return folder;
}
} // namespace

int App::Major() { return QUENDRAL_VERSION_MAJOR; }
int App::Minor() { return QUENDRAL_VERSION_MINOR; }
QString App::Title() { return QStringLiteral(QUENDRAL_PROJECT_NAME); }

QString App::Path() {
    const QString folder =
        pathOverride().isEmpty() ? QCoreApplication::applicationDirPath() : pathOverride();
    return QDir::toNativeSeparators(folder);
}

QIcon App::icon() {
    static const QIcon programIcon(QStringLiteral(":/quendral/quendral.ico"));
    return programIcon;
}

void App::setPathOverride(const QString& folder) { pathOverride() = folder; }

} // namespace platform
