#pragma once

#include <QString>

#include <functional>

namespace platform {

constexpr int MsgOkOnly = 0;
constexpr int MsgResultOk = 1;

// The modal message box: prompt, button set (0: one OK button, no icon) and a title; without a
// title the program's title is used. Returns the button pressed.
int MsgBox(const QString& prompt, int buttons = MsgOkOnly, const QString& title = QString());

// Tests answer message boxes through this seam instead of leaving one blocking; an empty handler
// restores the real box.
using MsgBoxHandler = std::function<int(const QString& prompt, int buttons, const QString& title)>;
void setMsgBoxHandler(MsgBoxHandler handler);

} // namespace platform
