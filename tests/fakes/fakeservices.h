#pragma once

#include "desktoprecorder.h"
#include "enginerecorder.h"
#include "fakeclock.h"
#include "fakelauncher.h"
#include "fakeregistry.h"

#include "app/services.h"

// The services of the program's windows, every one a test's own: the recording engine, a clock at
// the present moment, a recording desktop shell, program start and registry.
struct FakeServices {
    EngineRecorder recorder;
    FakeClock clock;
    DesktopRecorder desktop;
    FakeLauncher launcher;
    FakeRegistry registry;

    // The program standing in a portable program folder.
    app::Services in(const QString& programFolder) {
        return in(platform::ProgramFolders::portableIn(programFolder));
    }
    app::Services in(const platform::ProgramFolders& folders) {
        return {recorder.engine, clock, desktop, launcher, registry, folders};
    }
};
