#pragma once

#include <QString>
#include <QStringList>

// Stands in for the parts of the forms engine that would block or leave the process: message boxes
// are answered at once and recorded, and the program's end is recorded instead of happening.
class EngineRecorder {
public:
    EngineRecorder();
    ~EngineRecorder();

    struct Box {
        QString prompt;
        int buttons;
        QString title;
    };
    QList<Box> boxes;
    QList<int> normalEnds;
    QList<int> fatalEnds;

    bool programEnded() const { return !normalEnds.isEmpty() || !fatalEnds.isEmpty(); }
};
