/*
 * Keeps the test's keys and values in lower-case maps so lookups ignore case, hands out a fresh
 * handle for each key that exists under LocalMachine, and records every open and close so tests
 * can check the program's calls.
 */
#include "fakeregistry.h"

#include <cstring>

using namespace platform;

void FakeRegistry::setValue(const QString& key, const QString& name, quint32 type, const QByteArray& data) {
    m_keys[key.toLower()].insert(name.toLower(), {type, data});
}

void FakeRegistry::addKey(const QString& key) {
    // operator[] creates the key without values when it is missing.
    m_keys[key.toLower()];
}

QStringList FakeRegistry::openedKeys() const {
    QStringList keys;
    for (const Open& open : opens)
        keys << open.key;
    return keys;
}

bool FakeRegistry::everyOpenClosed() const {
    QList<RegKey> handles;
    for (const Open& open : opens)
        handles << open.handle;
    // Failed opens record handle 0, so each must also be matched, in the same order, by a close of
    // 0.
    return handles == closes;
}

int FakeRegistry::openKey(RegKey root, const QByteArray& subKey, quint32 options, quint32 access,
                          RegKey& key) {
    const QString name = QString::fromLocal8Bit(subKey);
    // Handles run 0x104, 0x108 and so on and never repeat; a missing key or another root gives 0.
    key = root == reg::LocalMachine && m_keys.contains(name.toLower()) ? m_lastHandle += 4 : 0;
    opens.append({name, options, access, key});
    if (key == 0)
        return reg::FileNotFound;
    m_open.insert(key, name.toLower());
    return reg::Success;
}

int FakeRegistry::queryValue(RegKey key, const QByteArray& valueName, quint32& type, char* data,
                             quint32& size) {
    if (!m_open.contains(key))
        return reg::InvalidHandle;
    const auto& values = m_keys[m_open[key]];
    const auto value = values.constFind(QString::fromLocal8Bit(valueName).toLower());
    if (value == values.cend())
        return reg::FileNotFound;
    type = value->type;
    const auto needed = static_cast<quint32>(value->data.size());
    // A buffer that is too small gets only the needed size, and nothing is copied.
    if (needed > size) {
        size = needed;
        return reg::MoreData;
    }
    std::memcpy(data, value->data.constData(), needed);
    size = needed;
    return reg::Success;
}

int FakeRegistry::closeKey(RegKey key) {
    closes.append(key);
    return m_open.remove(key) ? reg::Success : reg::InvalidHandle;
}
