/*
 * While the recorder lives, message boxes are answered OK at once and recorded, and each program
 * end is recorded by its kind. The engine is reset around these handlers, so no test sees
 * another's state.
 */
#include "enginerecorder.h"

#include "platform/engine.h"
#include "platform/messagebox.h"

EngineRecorder::EngineRecorder() {
    platform::Engine::resetForTests();
    platform::setMsgBoxHandler([this](const QString& prompt, int buttons, const QString& title) {
        boxes.append({prompt, buttons, title});
        return platform::MsgResultOk;
    });
    platform::Engine::setEndHandlers([this](int status) { normalEnds.append(status); },
                                     [this](int status) { fatalEnds.append(status); });
}

EngineRecorder::~EngineRecorder() {
    platform::setMsgBoxHandler({});
    platform::Engine::setEndHandlers({}, {});
    platform::Engine::resetForTests();
}
