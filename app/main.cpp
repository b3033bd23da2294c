#include "commandline.h"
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
#include <QLoggingCategory>

#include <optional>
#include <utility>

int main(int argc, char** argv) {
    if (const std::optional<int> answered = app::answerBeforeStart(argc, argv))
        return *answered;
    std::optional<app::DisplayStartGuard> displayStart(std::in_place);
    QApplication application(argc, argv);
    displayStart.reset();
    // The name the desktop knows the program by: its command, and so the class of its windows.
    QApplication::setApplicationName(QStringLiteral("quendral-zedi"));
    // The desktop entry's name, by which the desktop matches the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quendral.zedi"));
    QApplication::setWindowIcon(platform::App::icon());
    // A camera's broken picture is told in the window, in words; Qt's JPEG reader, asked only for a
    // picture's orientation, would repeat libjpeg's complaints about it on standard error.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg.warning=false"));

    platform::DesktopMessageBox messageBox;
    platform::ProcessEnd processEnd;
    platform::Engine engine(messageBox, processEnd);
    const platform::SystemClock clock;
    platform::SystemDesktop desktop;
    platform::SystemProgramStart programStart;
    platform::SystemRegistry registry;
    platform::ProgramFolders folders = platform::systemProgramFolders();
    engine.guard([&folders] { platform::prepareUserFolders(folders); });
    app::frmMain mainForm({engine, clock, desktop, programStart, registry, folders});
    return engine.run(mainForm);
}
