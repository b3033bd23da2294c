#pragma once

#include <QString>

namespace platform {

constexpr int SW_SHOW = 5;

// The desktop's shell: hands a document or address to the program the user has chosen for it. The
// call returns at once and reports nothing; whatever the desktop does with it is its own.
class Desktop {
public:
    virtual ~Desktop() = default;

    // operation "open" on an address opens it in the default web browser. A null parameters or
    // directory text stands for no parameters and no working directory.
    virtual void ShellExecute(quintptr hwnd, const QString& operation, const QString& file,
                              const QString& parameters, const QString& directory, int showCommand) = 0;
};

// The system's own desktop shell.
class SystemDesktop final : public Desktop {
public:
    void ShellExecute(quintptr hwnd, const QString& operation, const QString& file, const QString& parameters,
                      const QString& directory, int showCommand) override;
};

} // namespace platform
