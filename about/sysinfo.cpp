#include "frmabout.h"

#include "platform/error/runtimeerror.h"
#include "platform/forms/engine.h"
#include "platform/system/programstart.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>

using namespace platform;

namespace about {

namespace {

constexpr RegKey HKEY_LOCAL_MACHINE = reg::LocalMachine;
const QString kToolKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString kToolValue = QStringLiteral("PATH");
const QString kToolFolderKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
const QString kToolFolderValue = QStringLiteral("MSINFO");
const QString kToolFile = QDir::separator() + QStringLiteral("MSINFO32.EXE");
const QString kUnavailable = QStringLiteral("System Information Is Unavailable At This Time");

// The programs tried where the system keeps no registry: each desktop's own, as XDG_CURRENT_DESKTOP
// names the desktop, then tools that describe the hardware. All are packaged in Debian.
struct DesktopTool {
    const char* desktop; // empty: any desktop
    const char* program;
};
const DesktopTool kTools[] = {
    {"GNOME", "gnome-system-monitor"},
    {"KDE", "kinfocenter"},
    {"KDE", "plasma-systemmonitor"},
    {"XFCE", "xfce4-taskmanager"},
    {"MATE", "mate-system-monitor"},
    {"LXDE", "lxtask"},
    {"LXQt", "lxtask"},
    {"", "hardinfo"},
    {"", "cpu-x"},
};

// Read control and the six key rights (query, set, create sub-key, enumerate, notify, create link).
constexpr quint32 kOpenAccess = 0x2003F;
constexpr quint32 kBufferSize = 1024;

// Closes the key however the lookup ends, also after a failed open, when the handle is still 0.
class KeyCloser {
public:
    KeyCloser(Registry& registry, const RegKey& key) : m_registry(registry), m_key(key) {}
    ~KeyCloser() { m_registry.closeKey(m_key); }
    Q_DISABLE_COPY_MOVE(KeyCloser)

private:
    Registry& m_registry;
    const RegKey& m_key;
};

// The delivered bytes, without one trailing zero if the last of them is zero. The data are cut as
// bytes, before they become text, so a multi-byte code page cannot shift the cut.
QByteArray cutDelivered(const QByteArray& buffer, quint32 size, const QString& valueName) {
    if (size == 0)
        throw RuntimeError(
            err::InvalidArgument,
            QStringLiteral("Invalid procedure call or argument: registry value \"%1\" holds no data")
                .arg(valueName));
    const qsizetype delivered = qMin<qsizetype>(size, buffer.size());
    return buffer.at(delivered - 1) == '\0' ? buffer.left(delivered - 1) : buffer.left(delivered);
}

// "&h" and hexadecimal digits through the general formatting without a pattern: the number's
// value in decimal. The digits of a 32-bit value are read as unsigned, so 0xFFFFFFFF stays
// 4294967295. Text that is no such number is left as it stands.
QString formatGeneral(const QString& text) {
    const QString digits = text.mid(2);
    bool isNumber =
        text.startsWith(QLatin1String("&h"), Qt::CaseInsensitive) && !digits.isEmpty() && digits.size() <= 16;
    const qulonglong value = isNumber ? digits.toULongLong(&isNumber, 16) : 0;
    return isNumber ? QString::number(value) : text;
}

// The bytes from the last to the first, each as two upper-case hexadecimal digits, after KeyVal.
QString numberText(const QString& KeyVal, const QByteArray& data) {
    QString digits = KeyVal;
    for (qsizetype i = data.size() - 1; i >= 0; --i)
        digits += QStringLiteral("%1").arg(static_cast<uchar>(data.at(i)), 2, 16, QLatin1Char('0')).toUpper();
    return formatGeneral(QStringLiteral("&h") + digits);
}

// The first of the list found on PATH, or nothing. Each press looks afresh, so that a tool installed
// while the program runs is found.
QString installedSysInfoPath() {
    for (const QString& program : systemInformationTools())
        if (const QString found = QStandardPaths::findExecutable(program); !found.isEmpty())
            return QFileInfo(found).absoluteFilePath();
    return {};
}

} // namespace

QStringList systemInformationTools() {
    // XDG_CURRENT_DESKTOP is a colon-separated list, the desktop's own name first ("ubuntu:GNOME").
    const QStringList desktops =
        QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts);
    QStringList own, others;
    for (const DesktopTool& tool : kTools) {
        const QString program = QString::fromLatin1(tool.program);
        const bool ofThisDesktop =
            *tool.desktop && desktops.contains(QLatin1String(tool.desktop), Qt::CaseInsensitive);
        QStringList& list = ofThisDesktop ? own : others;
        if (!list.contains(program))
            list << program;
    }
    for (const QString& program : std::as_const(others))
        if (!own.contains(program))
            own << program;
    return own;
}

void frmAbout::StartSysInfo() {
    try {
        const QString SysInfoPath =
            m_lookup == SysInfoLookup::Registry ? registeredSysInfoPath() : installedSysInfoPath();
        if (SysInfoPath.isEmpty()) {
            engine().msgBox(kUnavailable, MsgOkOnly);
            return;
        }
        m_programStart.start(SysInfoPath, ShowNormalFocus);
    } catch (const std::exception&) {
        // Every failure, whatever its cause, ends in the one message.
        engine().msgBox(kUnavailable, MsgOkOnly);
    }
}

QString frmAbout::registeredSysInfoPath() {
    QString SysInfoPath;
    if (GetKeyValue(HKEY_LOCAL_MACHINE, kToolKey, kToolValue, SysInfoPath))
        return SysInfoPath;
    // Only the tool's folder is known: its program file must be there. The folder is used as it was
    // read, a trailing separator included.
    if (!GetKeyValue(HKEY_LOCAL_MACHINE, kToolFolderKey, kToolFolderValue, SysInfoPath) ||
        m_programStart.listFile(SysInfoPath + kToolFile).isEmpty())
        return {};
    return SysInfoPath + kToolFile;
}

bool frmAbout::GetKeyValue(RegKey KeyRoot, const QString& KeyName, const QString& SubKeyRef,
                           QString& KeyVal) {
    Registry& registry = m_registry;
    RegKey hKey = 0;
    const KeyCloser closer(registry, hKey);

    if (registry.openKey(KeyRoot, KeyName.toLocal8Bit(), 0, kOpenAccess, hKey) != reg::Success) {
        KeyVal.clear();
        return false;
    }
    QByteArray tmpVal(kBufferSize, '\0');
    quint32 KeyValSize = kBufferSize;
    quint32 KeyValType = 0;
    if (registry.queryValue(hKey, SubKeyRef.toLocal8Bit(), KeyValType, tmpVal.data(), KeyValSize) !=
        reg::Success) {
        KeyVal.clear();
        return false;
    }
    tmpVal = cutDelivered(tmpVal, KeyValSize, SubKeyRef);

    switch (KeyValType) {
    case reg::TypeSz:
        KeyVal = QString::fromLocal8Bit(tmpVal);
        break;
    case reg::TypeDword:
        KeyVal = numberText(KeyVal, tmpVal);
        break;
    default:
        break;
    }
    return true;
}

} // namespace about
