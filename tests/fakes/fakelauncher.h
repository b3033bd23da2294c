#pragma once

#include "platform/programstart.h"

#include <QList>
#include <QStringList>

// A program start of a test's own, put in place for its lifetime: it records the programs it is
// asked to start instead of starting them, and lists folders as the system does, recording each
// pattern.
class FakeLauncher : public platform::ProgramStart {
public:
    FakeLauncher();
    ~FakeLauncher() override;

    struct Start {
        QString path;
        int windowStyle;
    };
    QList<Start> started;
    QStringList listed;
    // Makes every start fail as a missing program would; an empty path always fails.
    bool failStart = false;

    qint64 Shell(const QString& path, int windowStyle) override;
    QString Dir(const QString& pattern, int attributes) override;
};
