#include "frmmain.h"

#include "platform/forms/app.h"
#include "platform/forms/engine.h"
#include "platform/forms/messagebox.h"
#include "platform/system/desktop.h"
#include "platform/system/programfolders.h"
#include "platform/system/programstart.h"
#include "platform/system/registry.h"
#include "platform/time/clock.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(platform::App::title());
    QApplication::setWindowIcon(platform::App::icon());

    platform::DesktopMessageBox messageBox;
    platform::ProcessEnd processEnd;
    platform::Engine engine(messageBox, processEnd);
    const platform::SystemClock clock;
    platform::SystemDesktop desktop;
    platform::SystemProgramStart programStart;
    platform::SystemRegistry registry;
    const platform::ProgramFolders folders = platform::systemProgramFolders();
    engine.guard([&folders] { platform::prepareUserFolders(folders); }, platform::Entry::End);
    app::frmMain mainForm({engine, clock, desktop, programStart, registry, folders});
    return engine.run(mainForm);
}
