#pragma once

#include "platform/datetime.h"
#include "platform/form.h"

class QDateEdit;
class QPushButton;

namespace platform {
class Adodc;
}

namespace vacation {

class MainWindowLink;

// The "Next Vacation" dialog: the user picks a date and saves it as the vacation date. While it is
// loaded the main window is disabled.
class frmNextVacation : public platform::Form {
    Q_OBJECT
public:
    explicit frmNextVacation(MainWindowLink& mainWindow);
    ~frmNextVacation() override;

protected:
    QWidget* createWindow() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

private:
    void cmdSave_Click();
    void cmdClose_Click();

    platform::DateValue pickedDate() const;

    MainWindowLink& m_main;
    QDateEdit* DTPicker1 = nullptr;
    platform::Adodc* adoDate = nullptr;
};

} // namespace vacation
