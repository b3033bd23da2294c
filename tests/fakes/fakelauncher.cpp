/*
 * Records requested starts instead of starting anything, and records each listed path before the
 * system lists it.
 */
#include "fakelauncher.h"

#include "platform/error/runtimeerror.h"

using namespace platform;

qint64 FakeLauncher::start(const QString& path, int windowStyle) {
    if (failStart || path.isEmpty())
        throw RuntimeError(err::ProgramStart,
                           QStringLiteral("Cannot start %1: No such file or directory").arg(path));
    started.append({path, windowStyle});
    // The number is made up and counts on from 4000: the first start gets 4001, the second 4002.
    return 4000 + started.size();
}

QString FakeLauncher::listFile(const QString& path) {
    listed.append(path);
    return m_system.listFile(path);
}
