#pragma once

#include "platform/forms/form.h"
#include "platform/system/registry.h"

class QLabel;

namespace platform {
class Engine;
class ProgramStart;
} // namespace platform

namespace about {

// Where "System Info..." looks for the system-information tool: in the registry, where Windows keeps
// it, or on PATH among the programs of systemInformationTools(), as elsewhere.
enum class SysInfoLookup { Registry, Path };
#ifdef Q_OS_WIN
inline constexpr SysInfoLookup kSystemSysInfoLookup = SysInfoLookup::Registry;
#else
inline constexpr SysInfoLookup kSystemSysInfoLookup = SysInfoLookup::Path;
#endif

// The programs that show what the system is, in the order tried: the running desktop's own first (as
// XDG_CURRENT_DESKTOP names it), then the others of the list, then the hardware-information tools.
QStringList systemInformationTools();

// The About box: the program's icon, title, version and description, "OK", and "System Info...",
// which starts the system's system-information tool.
class frmAbout : public platform::Form {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmAbout)
public:
    frmAbout(platform::Engine& engine, platform::ProgramStart& programStart, platform::Registry& registry,
             SysInfoLookup lookup = kSystemSysInfoLookup);
    ~frmAbout() override;

    // Finds the system-information tool (through the registry, or the first of the list installed) and
    // starts it. Every failure ends in the message "System Information Is Unavailable At This Time";
    // none reaches the caller.
    void StartSysInfo();

    // Reads value SubKeyRef of key KeyName under the root KeyRoot. A text value becomes KeyVal; a
    // 32-bit number becomes "&h" and its hexadecimal digits, formatted as its decimal value; a value
    // of any other type leaves KeyVal as it was. Gives False, with KeyVal empty, when the key cannot
    // be opened or the value cannot be read (missing, or more than 1024 bytes). A value without data
    // raises the invalid-argument error. The key is closed on every path.
    bool GetKeyValue(platform::RegKey KeyRoot, const QString& KeyName, const QString& SubKeyRef,
                     QString& KeyVal);

protected:
    QWidget* createWindow() override;
    void Form_Load() override;

private:
    // The tool's path as the registry gives it, or nothing.
    QString registeredSysInfoPath();
    void cmdOK_Click();
    void cmdSysInfo_Click();

    QLabel* lblVersion = nullptr;
    platform::ProgramStart& m_programStart;
    platform::Registry& m_registry;
    const SysInfoLookup m_lookup;
};

} // namespace about
