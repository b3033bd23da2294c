#pragma once

#include "platform/forms/engine.h"
#include "platform/forms/messagebox.h"

#include <QList>
#include <QString>

// A forms engine whose message boxes are answered at once and recorded, and whose program end is
// recorded instead of happening.
class EngineRecorder : public platform::MessageBox, public platform::ProgramEnd {
public:
    struct Box {
        QString prompt;
        int buttons;
        QString title;
    };
    QList<Box> boxes;
    QList<int> normalEnds;
    QList<int> fatalEnds;
    platform::Engine engine{*this, *this};

    bool programEnded() const { return !normalEnds.isEmpty() || !fatalEnds.isEmpty(); }

    int show(const QString& prompt, int buttons, const QString& title) override {
        boxes.append({prompt, buttons, title});
        return platform::MsgResultOk;
    }
    void endNormally(int status) override { normalEnds.append(status); }
    void endAfterFailure(int status) override { fatalEnds.append(status); }
};
