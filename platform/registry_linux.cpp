#include "registry.h"

#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// This machine keeps no registry. The view answers the one entry through which the program finds a
// system-information tool: the full path of the first of these desktop tools found on PATH. No other
// key or value exists, and nothing can be written.
const char* const kToolKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
const char* const kToolValue = "PATH";
const char* const kTools[] = {
    "kinfocenter",          "hardinfo2",           "hardinfo",          "cpu-x",
    "gnome-system-monitor", "mate-system-monitor", "xfce4-taskmanager",
};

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

class ToolRegistry final : public Registry {
public:
    int openKey(RegKey root, const QByteArray& subKey, quint32, quint32 access, RegKey& key) override {
        key = 0;
        if (root != reg::LocalMachine || !sameName(subKey, kToolKey))
            return reg::FileNotFound;
        // Each open looks afresh, so a tool installed while the program runs is found.
        const QString tool = findTool();
        if (tool.isEmpty())
            return reg::FileNotFound;
        key = ++m_lastHandle;
        m_open.insert(key, {tool.toLocal8Bit(), access});
        return reg::Success;
    }

    int queryValue(RegKey key, const QByteArray& valueName, quint32& type, char* data,
                   quint32& size) override {
        const auto open = m_open.constFind(key);
        if (open == m_open.cend())
            return reg::InvalidHandle;
        if (!(open->access & reg::QueryValueRight))
            return reg::AccessDenied;
        if (!sameName(valueName, kToolValue))
            return reg::FileNotFound;
        const QByteArray& path = open->path;
        const auto needed = static_cast<quint32>(path.size() + 1); // with the terminating zero
        type = reg::TypeSz;
        if (!data) {
            size = needed;
            return reg::Success;
        }
        if (size < needed) {
            size = needed;
            return reg::MoreData;
        }
        std::memcpy(data, path.constData(), needed);
        size = needed;
        return reg::Success;
    }

    int closeKey(RegKey key) override { return m_open.remove(key) ? reg::Success : reg::InvalidHandle; }

private:
    struct OpenKey {
        QByteArray path;
        quint32 access;
    };
    QHash<RegKey, OpenKey> m_open;
    RegKey m_lastHandle = 0;
};

} // namespace

Registry& Registry::system() {
    static ToolRegistry registry;
    return registry;
}

} // namespace platform
