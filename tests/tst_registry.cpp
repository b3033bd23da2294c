// This machine's registry view: the system-information tool's path from PATH, and nothing else.
#include "platform/system/registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;

namespace {

const QByteArray kToolKey("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
constexpr quint32 kAccess = 0x2003F;

// The file holds only a shebang line. Without the execute bit it stands for a program that cannot
// run.
void makeFile(const QString& path, bool executable) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    if (executable)
        QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
}

} // namespace

class TestRegistry : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void toolFromPath_data();
    void toolFromPath();
    void nothingElseIsThere();
    void smallBufferAndHandles();

private:
    // The test's own folder is the whole of PATH, so the path this builds is the one the registry
    // is expected to report.
    QString tool(const QString& name) const { return m_bin->filePath(name); }

    // init makes a new folder for each test function and cleanup deletes it, so files from one row
    // never reach the next.
    std::unique_ptr<QTemporaryDir> m_bin;
    // Holds PATH as it was before init replaced it, for cleanup to put back.
    QByteArray m_path;
};

void TestRegistry::init() {
    m_bin = std::make_unique<QTemporaryDir>();
    QVERIFY(m_bin->isValid());
    m_path = qgetenv("PATH");
    // Leaves only the test's folder on PATH, so only tools made by the test can be found.
    qputenv("PATH", QFile::encodeName(m_bin->path()));
}

void TestRegistry::cleanup() {
    qputenv("PATH", m_path);
    m_bin.reset();
}

void TestRegistry::toolFromPath_data() {
    QTest::addColumn<QStringList>("executables");
    QTest::addColumn<QStringList>("plainFiles");
    QTest::addColumn<QString>("found"); // empty: the key does not exist
    QTest::newRow("one tool") << QStringList{"hardinfo"} << QStringList() << "hardinfo";
    // Three tools exist, created in this order, yet kinfocenter is expected. The registry's own
    // order of candidates decides, not the order of creation.
    QTest::newRow("the list's order wins")
        << QStringList{"xfce4-taskmanager", "cpu-x", "kinfocenter"} << QStringList() << "kinfocenter";
    // hardinfo2 exists but lacks the execute bit, so the next candidate, mate-system-monitor, is
    // reported.
    QTest::newRow("a file that cannot run is passed over")
        << QStringList{"mate-system-monitor"} << QStringList{"hardinfo2"} << "mate-system-monitor";
    QTest::newRow("no tool") << QStringList() << QStringList{"kinfocenter"} << QString();
    // htop is executable but is not one of the candidates, so the key does not exist.
    QTest::newRow("an unknown program is no tool") << QStringList{"htop"} << QStringList() << QString();
}

void TestRegistry::toolFromPath() {
    QFETCH(QStringList, executables);
    QFETCH(QStringList, plainFiles);
    QFETCH(QString, found);
    for (const QString& name : executables)
        makeFile(tool(name), true);
    for (const QString& name : plainFiles)
        makeFile(tool(name), false);

    SystemRegistry registry;
    RegKey key = 0;
    const int opened = registry.openKey(reg::LocalMachine, kToolKey, 0, kAccess, key);
    if (found.isEmpty()) {
        // With no tool, opening fails with FileNotFound and key stays 0.
        QCOMPARE(opened, reg::FileNotFound);
        QCOMPARE(key, RegKey(0));
        return;
    }
    QCOMPARE(opened, reg::Success);
    QVERIFY(key != 0);
    QByteArray buffer(1024, '\0');
    quint32 size = 1024;
    quint32 type = 0;
    QCOMPARE(registry.queryValue(key, "PATH", type, buffer.data(), size), reg::Success);
    QCOMPARE(type, reg::TypeSz);
    // The value includes its terminating zero. For a 15-byte path, size comes back as 16.
    const QByteArray expected = QFile::encodeName(tool(found)) + '\0';
    QCOMPARE(buffer.left(size), expected);
    QCOMPARE(registry.closeKey(key), reg::Success);
}

void TestRegistry::nothingElseIsThere() {
    makeFile(tool(QStringLiteral("hardinfo")), true);
    SystemRegistry registry;
    RegKey key = 0;
    // Names are compared without regard to case; other roots and keys do not exist.
    QCOMPARE(registry.openKey(0x80000001, kToolKey, 0, kAccess, key), reg::FileNotFound);
    // A name that only starts like the key does not match it.
    QCOMPARE(
        registry.openKey(reg::LocalMachine, "SOFTWARE\\Microsoft\\Shared Tools Location", 0, kAccess, key),
        reg::FileNotFound);
    // The parent of the tool key cannot be opened on its own.
    QCOMPARE(registry.openKey(reg::LocalMachine, "SOFTWARE\\Microsoft\\Shared Tools", 0, kAccess, key),
             reg::FileNotFound);
    // The same key in lower case opens, as the comment above says.
    QCOMPARE(registry.openKey(reg::LocalMachine, kToolKey.toLower(), 0, kAccess, key), reg::Success);
    QByteArray buffer(1024, '\0');
    quint32 size = 1024;
    quint32 type = 0;
    // The key's own name is not a value of it. Only "path", in any case, is.
    QCOMPARE(registry.queryValue(key, "MSINFO", type, buffer.data(), size), reg::FileNotFound);
    QCOMPARE(registry.queryValue(key, "path", type, buffer.data(), size), reg::Success);
    QCOMPARE(registry.closeKey(key), reg::Success);
}

void TestRegistry::smallBufferAndHandles() {
    makeFile(tool(QStringLiteral("cpu-x")), true);
    SystemRegistry registry;
    // The encoded path plus one byte for the terminating zero.
    const auto needed = static_cast<quint32>(QFile::encodeName(tool(QStringLiteral("cpu-x"))).size() + 1);
    RegKey key = 0;
    QCOMPARE(registry.openKey(reg::LocalMachine, kToolKey, 0, kAccess, key), reg::Success);
    QByteArray buffer(4, '\0');
    quint32 size = 4;
    quint32 type = 0;
    // A 4-byte buffer is too small. The call reports MoreData, sets size to the bytes needed and
    // writes nothing, as the zero-filled buffer shows.
    QCOMPARE(registry.queryValue(key, "PATH", type, buffer.data(), size), reg::MoreData);
    QCOMPARE(size, needed);
    QCOMPARE(buffer, QByteArray(4, '\0'));

    QCOMPARE(registry.closeKey(key), reg::Success);
    // A handle is good for one close only. A second close, or closing 0, reports InvalidHandle.
    QCOMPARE(registry.closeKey(key), reg::InvalidHandle);
    QCOMPARE(registry.closeKey(0), reg::InvalidHandle);
    size = 1024;
    buffer.fill('\0', 1024);
    // Queries through a closed handle fail the same way, even with a large enough buffer.
    QCOMPARE(registry.queryValue(key, "PATH", type, buffer.data(), size), reg::InvalidHandle);
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
