#pragma once

#include "platform/system/programstart.h"

#include <QList>
#include <QStringList>

// A program start that records the programs it is asked to start instead of starting them, and
// lists files as the system does, recording each path.
class FakeLauncher : public platform::ProgramStart {
public:
    struct Start {
        QString path;
        int windowStyle;
    };
    QList<Start> started;
    QStringList listed;
    // Makes every start fail as a missing program would; an empty path always fails.
    bool failStart = false;

    qint64 start(const QString& path, int windowStyle) override;
    QString listFile(const QString& path) override;

private:
    platform::SystemProgramStart m_system;
};
