/*
 * Records the arguments of each ShellExecute call, in order, in calls, so a test can check what
 * the program asked the desktop to open while nothing is opened.
 */
#pragma once

#include "platform/system/desktop.h"

#include <QList>
#include <QString>

// A desktop shell that records each call instead of opening anything.
class DesktopRecorder : public platform::Desktop {
public:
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
