#pragma once

#include <QString>

namespace platform {

constexpr int MsgOkOnly = 0;
constexpr int MsgExclamation = 48; // added to a button set: the warning icon
constexpr int MsgResultOk = 1;

// The modal message box: prompt, button set (0: one OK button, no icon; 48: with the warning icon)
// and title. Returns the button
// pressed once the user has closed it.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual int show(const QString& prompt, int buttons, const QString& title) = 0;
};

// The desktop's own message box, modal to the whole program.
class DesktopMessageBox final : public MessageBox {
public:
    int show(const QString& prompt, int buttons, const QString& title) override;
};

} // namespace platform
