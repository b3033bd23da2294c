#pragma once

#include "platform/system/registry.h"

#include <QHash>
#include <QList>
#include <QString>

// A registry of a test's own: values under HKEY_LOCAL_MACHINE as the test sets them, and a record of
// every open, query and close.
class FakeRegistry : public platform::Registry {
public:
    void setValue(const QString& key, const QString& name, quint32 type, const QByteArray& data);
    // A key that exists without values.
    void addKey(const QString& key);

    struct Open {
        QString key;
        quint32 options;
        quint32 access;
        platform::RegKey handle; // 0 when the open failed
    };
    QList<Open> opens;
    QList<platform::RegKey> closes;
    QStringList openedKeys() const;
    // True when every open, failed ones included, was followed by exactly one close of its handle.
    bool everyOpenClosed() const;

    int openKey(platform::RegKey root, const QByteArray& subKey, quint32 options, quint32 access,
                platform::RegKey& key) override;
    int queryValue(platform::RegKey key, const QByteArray& valueName, quint32& type, char* data,
                   quint32& size) override;
    int closeKey(platform::RegKey key) override;

private:
    struct Value {
        quint32 type;
        QByteArray data;
    };
    QHash<QString, QHash<QString, Value>> m_keys; // names in lower case
    QHash<platform::RegKey, QString> m_open;
    platform::RegKey m_lastHandle = 0x100;
};
