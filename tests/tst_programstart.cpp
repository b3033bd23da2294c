// The runtime's program start and directory listing, on real files and processes.
#include "platform/programstart.h"
#include "platform/runtimeerror.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;

namespace {

void writeFile(const QString& path, const QByteArray& content, bool executable) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    if (executable)
        QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestProgramStart : public QObject {
    Q_OBJECT
private slots:
    void shellStartsWithoutShellOrWaiting();
    void shellFailures_data();
    void shellFailures();
    void dir_data();
    void dir();
};

void TestProgramStart::shellStartsWithoutShellOrWaiting() {
    // A folder and a name with blanks: the whole text is the program, not a command line.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("tool folder")));
    const QString folder = dir.filePath(QStringLiteral("tool folder"));
    const QString program = folder + QStringLiteral("/sys info");
    // Reports its arguments, then runs until the test releases it (or ten seconds pass).
    writeFile(program,
              "#!/bin/sh\n"
              "cd \"$(dirname \"$0\")\"\n"
              "echo \"$#\" > started\n"
              "i=0; while [ ! -e release ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
              "echo done > finished\n",
              true);

    const qint64 task = Shell(program, ShowNormalFocus);
    QVERIFY(task > 0);
    QTRY_COMPARE(readFile(folder + QStringLiteral("/started")), QByteArray("0\n"));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/finished")));
    writeFile(folder + QStringLiteral("/release"), {}, false);
    QTRY_VERIFY(QFile::exists(folder + QStringLiteral("/finished")));
}

void TestProgramStart::shellFailures_data() {
    QTest::addColumn<QString>("path"); // "<dir>" stands for a folder holding the executable "tool"
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("error");
    QTest::newRow("missing file") << "<dir>/missing" << ShowNormalFocus << err::ProgramStart;
    QTest::newRow("file not executable") << "<dir>/plain" << ShowNormalFocus << err::ProgramStart;
    QTest::newRow("a folder") << "<dir>" << ShowNormalFocus << err::ProgramStart;
    QTest::newRow("empty text") << QString() << ShowNormalFocus << err::InvalidArgument;
    QTest::newRow("code 0 after a real program")
        << QStringLiteral("<dir>/tool") + QChar(0) + QStringLiteral("x") << ShowNormalFocus
        << err::BadFileName;
    QTest::newRow("unknown window style") << "<dir>/tool" << 5 << err::InvalidArgument;
}

void TestProgramStart::shellFailures() {
    QFETCH(QString, path);
    QFETCH(int, style);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.filePath(QStringLiteral("tool")), "#!/bin/sh\ntouch \"$0.ran\"\n", true);
    writeFile(dir.filePath(QStringLiteral("plain")), "#!/bin/sh\ntouch \"$0.ran\"\n", false);
    path.replace(QStringLiteral("<dir>"), dir.path());

    int raised = 0;
    try {
        Shell(path, style);
    } catch (const RuntimeError& e) {
        raised = e.number();
        QVERIFY(!e.text().isEmpty());
    }
    QCOMPARE(raised, error);
    QTest::qWait(200);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("tool.ran"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("plain.ran"))));
}

void TestProgramStart::dir_data() {
    // "<dir>" holds MSINFO32.EXE, Other.exe, the hidden .secret.EXE and the folder Sub.EXE.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("attributes");
    QTest::addColumn<QString>("found");
    QTest::addColumn<int>("error");
    QTest::newRow("ordinary file") << "<dir>/MSINFO32.EXE" << AttrNormal << "MSINFO32.EXE" << 0;
    QTest::newRow("doubled separator") << "<dir>//MSINFO32.EXE" << AttrNormal << "MSINFO32.EXE" << 0;
    QTest::newRow("names differ in case") << "<dir>/msinfo32.exe" << AttrNormal << QString() << 0;
    QTest::newRow("missing file") << "<dir>/MISSING.EXE" << AttrNormal << QString() << 0;
    QTest::newRow("missing folder") << "<dir>/none/MSINFO32.EXE" << AttrNormal << QString() << 0;
    QTest::newRow("a folder is no ordinary file") << "<dir>/Sub.EXE" << AttrNormal << QString() << 0;
    QTest::newRow("a folder when folders are asked for")
        << "<dir>/Sub.EXE" << AttrDirectory << "Sub.EXE" << 0;
    QTest::newRow("hidden file") << "<dir>/.secret.EXE" << AttrNormal << QString() << 0;
    QTest::newRow("hidden file when asked for") << "<dir>/.secret.EXE" << AttrHidden << ".secret.EXE" << 0;
    QTest::newRow("wildcards, first by name") << "<dir>/*.EXE" << AttrNormal << "MSINFO32.EXE" << 0;
    QTest::newRow("single-character wildcard") << "<dir>/Oth?r.*" << AttrNormal << "Other.exe" << 0;
    QTest::newRow("code 0") << QStringLiteral("<dir>/MSINFO32.EXE") + QChar(0) << AttrNormal << QString()
                            << err::BadFileName;
}

void TestProgramStart::dir() {
    QFETCH(QString, pattern);
    QFETCH(int, attributes);
    QFETCH(QString, found);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* name : {"MSINFO32.EXE", "Other.exe", ".secret.EXE"})
        writeFile(dir.filePath(QString::fromLatin1(name)), "x", false);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Sub.EXE")));
    pattern.replace(QStringLiteral("<dir>"), dir.path());

    int raised = 0;
    QString result;
    try {
        result = Dir(pattern, attributes);
    } catch (const RuntimeError& e) {
        raised = e.number();
    }
    QCOMPARE(raised, error);
    QCOMPARE(result, found);
}

QTEST_GUILESS_MAIN(TestProgramStart)
#include "tst_programstart.moc"
