#include "fakelauncher.h"

#include "platform/runtimeerror.h"

using namespace platform;

FakeLauncher::FakeLauncher() {
    ProgramStart::setInstance(this);
}

FakeLauncher::~FakeLauncher() {
    ProgramStart::setInstance(nullptr);
}

qint64 FakeLauncher::Shell(const QString& path, int windowStyle) {
    if (failStart || path.isEmpty())
        throw RuntimeError(err::ProgramStart,
                           QStringLiteral("Cannot start %1: No such file or directory").arg(path));
    started.append({path, windowStyle});
    return 4000 + started.size();
}

QString FakeLauncher::Dir(const QString& pattern, int attributes) {
    listed.append(pattern);
    return ProgramStart::system().Dir(pattern, attributes);
}
