#include "registry.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <cstring>

namespace platform {

namespace {

// This machine keeps no registry. The view has one key, whose value "PATH" is the full path of the
// first of these desktop tools found on PATH; the key exists only while one is there.
const char* const kToolKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
const char* const kToolValue = "PATH";
const char* const kTools[] = {
    "kinfocenter",          "hardinfo2",           "hardinfo",          "cpu-x",
    "gnome-system-monitor", "mate-system-monitor", "xfce4-taskmanager",
};
constexpr RegKey kToolKeyHandle = 1;

QString findTool() {
    for (const char* tool : kTools) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        if (!found.isEmpty())
            return QFileInfo(found).absoluteFilePath();
    }
    return {};
}

bool sameName(const QByteArray& name, const char* expected) {
    // Key and value names are compared without regard to case, as the system does.
    return QString::fromLocal8Bit(name).compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}

} // namespace

int SystemRegistry::openKey(RegKey root, const QByteArray& subKey, quint32, quint32, RegKey& key) {
    key = 0;
    if (root != reg::LocalMachine || !sameName(subKey, kToolKey))
        return reg::FileNotFound;
    // Each open looks afresh, so a tool installed while the program runs is found.
    const QString tool = findTool();
    if (tool.isEmpty())
        return reg::FileNotFound;
    m_toolPath = tool.toLocal8Bit();
    key = kToolKeyHandle;
    return reg::Success;
}

int SystemRegistry::queryValue(RegKey key, const QByteArray& valueName, quint32& type, char* data,
                               quint32& size) {
    if (key != kToolKeyHandle || m_toolPath.isEmpty())
        return reg::InvalidHandle;
    if (!sameName(valueName, kToolValue))
        return reg::FileNotFound;
    const auto needed = static_cast<quint32>(m_toolPath.size() + 1); // with the terminating zero
    type = reg::TypeSz;
    if (size < needed) {
        size = needed;
        return reg::MoreData;
    }
    std::memcpy(data, m_toolPath.constData(), needed);
    size = needed;
    return reg::Success;
}

int SystemRegistry::closeKey(RegKey key) {
    if (key != kToolKeyHandle || m_toolPath.isEmpty())
        return reg::InvalidHandle;
    m_toolPath.clear();
    return reg::Success;
}

} // namespace platform
