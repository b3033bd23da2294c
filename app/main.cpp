#include "frmmain.h"

#include "platform/app.h"
#include "platform/engine.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(platform::App::Title());
    QApplication::setWindowIcon(platform::App::icon());
    frmMain mainForm;
    return platform::Engine::run(mainForm);
}
