#pragma once

#include "platform/shell.h"

#include <QList>
#include <QString>

// Takes the shell's place for a test's lifetime and records each call instead of opening anything.
class ShellRecorder : public platform::Shell {
public:
    ShellRecorder() { platform::Shell::setInstance(this); }
    ~ShellRecorder() override { platform::Shell::setInstance(nullptr); }

    struct Call {
        quintptr hwnd;
        QString operation, file, parameters, directory;
        int showCommand;
    };
    QList<Call> calls;

    void ShellExecute(quintptr hwnd, const QString& operation, const QString& file, const QString& parameters,
                      const QString& directory, int showCommand) override {
        calls.append({hwnd, operation, file, parameters, directory, showCommand});
    }
};
