#pragma once

#include "platform/forms/form.h"
#include "platform/time/datetime.h"

class QDateEdit;
class QPushButton;

namespace platform {
class Adodc;
class Clock;
class Engine;
} // namespace platform

namespace vacation {

class MainWindowLink;

// The "Next Vacation" dialog: the user picks a date and saves it as the vacation date. While it is
// loaded the main window is disabled.
class frmNextVacation : public platform::Form {
    Q_OBJECT
public:
    // dataFolder: the folder of Database.mdb, as the platform reports it. readOnly: why a date cannot
    // be saved there, in words a user understands, or nothing when it can.
    frmNextVacation(platform::Engine& engine, MainWindowLink& mainWindow, const platform::Clock& clock,
                    QString dataFolder, QString readOnly = {});
    ~frmNextVacation() override;

protected:
    QWidget* createWindow() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

private:
    void cmdSave_Click();
    void cmdClose_Click();
    // Writes the date to the store; when that fails, tells the user and returns false.
    bool saved(platform::DateValue date);

    platform::DateValue pickedDate() const;

    MainWindowLink& m_main;
    const platform::Clock& m_clock;
    const QString m_dataFolder;
    const QString m_readOnly;
    QDateEdit* DTPicker1 = nullptr;
    platform::Adodc* adoDate = nullptr;
};

} // namespace vacation
