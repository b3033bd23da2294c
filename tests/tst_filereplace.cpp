// A file replaced in one step: whoever opens it finds the old bytes or the new ones, never a mix,
// and no other file is left beside it.
#include "platform/system/filereplace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using platform::replaceFile;

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The permission bits of a file, as the system keeps them.
mode_t modeOf(const QString& path) {
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

QStringList entries(const QTemporaryDir& folder) {
    return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestFileReplace : public QObject {
    Q_OBJECT
private slots:
    void newFileIsWritten();
    void existingFileIsReplacedInOneStep();
    void failureLeavesThePathAsItWas_data();
    void failureLeavesThePathAsItWas();
};

void TestFileReplace::newFileIsWritten() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("capture1.gif"));
    const mode_t userMask = ::umask(022);
    const QString problem = replaceFile(path, "new bytes");
    ::umask(userMask);
    QCOMPARE(problem, QString());
    QCOMPARE(contents(path), QByteArray("new bytes"));
    QCOMPARE(entries(folder), QStringList{QStringLiteral("capture1.gif")});
    // As any new file: readable by others unless the user's umask says otherwise.
    QCOMPARE(modeOf(path), mode_t(0644));
}

void TestFileReplace::existingFileIsReplacedInOneStep() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("capture1.gif"));
    const QByteArray old(100000, 'o');
    QFile before(path);
    QVERIFY(before.open(QIODevice::WriteOnly));
    before.write(old);
    before.close();
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    QVERIFY(before.open(QIODevice::ReadOnly)); // a reader who opened it before the change

    QCOMPARE(replaceFile(path, "new"), QString());
    QCOMPARE(contents(path), QByteArray("new"));
    QCOMPARE(entries(folder), QStringList{QStringLiteral("capture1.gif")});
    QCOMPARE(modeOf(path), mode_t(0640));
    // Written in place, the open file would now hold the new bytes, or a mix.
    QCOMPARE(before.readAll(), old);
}

void TestFileReplace::failureLeavesThePathAsItWas_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("failure");
    QTest::newRow("a folder in its place") << "capture2.gif"
                                           << "Is a directory";
    QTest::newRow("in a folder that is not there") << "missing/capture2.gif"
                                                   << "No such file or directory";
}

void TestFileReplace::failureLeavesThePathAsItWas() {
    QFETCH(QString, name);
    QFETCH(QString, failure);
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("capture2.gif")));
    const QStringList before = entries(folder);

    const QString problem = replaceFile(folder.filePath(name), "new");
    QVERIFY2(problem.contains(failure), qPrintable(problem));
    QCOMPARE(entries(folder), before);
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("capture2.gif"))).isDir());
}

QTEST_GUILESS_MAIN(TestFileReplace)
#include "tst_filereplace.moc"
