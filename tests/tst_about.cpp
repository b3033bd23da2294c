// The About box: reading registry values, finding and starting the system-information tool (in the
// registry or on PATH), and the dialog itself (layout, version line, closing, keyboard).
#include "enginerecorder.h"
#include "fakelauncher.h"
#include "fakeregistry.h"

#include "about/frmabout.h"
#include "platform/error/runtimeerror.h"
#include "platform/forms/messagebox.h"
#include "platform/system/programstart.h"
#include "platform/system/registry.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;

namespace {

const QString kToolKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString kToolFolderKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
const QString kUnavailable = QStringLiteral("System Information Is Unavailable At This Time");
constexpr quint32 kTypeExpandSz = 2; // expandable text: neither of the two types read

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray data;
    for (int value : values)
        data.append(static_cast<char>(value));
    return data;
}

QByteArray text(const QString& value) {
    return value.toLocal8Bit() + '\0';
}

} // namespace

class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void getKeyValue_data();
    void getKeyValue();
    void startSysInfo_data();
    void startSysInfo();
    void startSysInfoFindsTheToolOnPath_data();
    void startSysInfoFindsTheToolOnPath();

    void layoutInPixels_data();
    void layoutInPixels();
    void windowDesign();
    void etchedSeparator();
    void versionLineAfterEveryLoad();
    void closedByOkEnterAndEscape_data();
    void closedByOkEnterAndEscape();
    void focusAndAccessKey();
    void sysInfoFailureKeepsTheBoxOpen();

private:
    std::unique_ptr<EngineRecorder> m_engine;
    std::unique_ptr<FakeRegistry> m_registry;
    std::unique_ptr<FakeLauncher> m_launcher;
    std::unique_ptr<about::frmAbout> m_form;
};

void TestAbout::init() {
    m_engine = std::make_unique<EngineRecorder>();
    m_registry = std::make_unique<FakeRegistry>();
    m_launcher = std::make_unique<FakeLauncher>();
    m_form = std::make_unique<about::frmAbout>(m_engine->engine, *m_launcher, *m_registry,
                                               about::SysInfoLookup::Registry);
}

void TestAbout::cleanup() {
    m_form.reset();
    m_launcher.reset();
    m_registry.reset();
    m_engine.reset();
}

void TestAbout::getKeyValue_data() {
    QTest::addColumn<bool>("keyExists");
    QTest::addColumn<bool>("valueExists");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("keyValIn");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("keyVal");
    QTest::addColumn<int>("error");

    const QString abc = QStringLiteral("abc");
    const QString before = QStringLiteral("before");
    const QString none;
    const QByteArray x1024(1024, 'x');
    const QString zurich = QStringLiteral("/opt/Zürich/sysinfo");
    // The program passes an empty KeyVal; "before" shows what a row leaves unchanged.
    QTest::newRow("text with its zero")
        << true << true << reg::TypeSz << text(abc) << before << true << abc << 0;
    QTest::newRow("text without zero")
        << true << true << reg::TypeSz << abc.toLatin1() << before << true << abc << 0;
    QTest::newRow("text with two zeros keeps one")
        << true << true << reg::TypeSz << QByteArray("abc\0\0", 5) << before << true << abc + QChar(0) << 0;
    QTest::newRow("text of 1024 bytes")
        << true << true << reg::TypeSz << x1024 << before << true << QString(x1024) << 0;
    QTest::newRow("text of 1025 bytes")
        << true << true << reg::TypeSz << x1024 + 'x' << before << false << none << 0;
    QTest::newRow("text in a multi-byte code page cut as bytes")
        << true << true << reg::TypeSz << text(zurich) << before << true << zurich << 0;
    QTest::newRow("number 0x12345678") << true << true << reg::TypeDword << bytes({0x78, 0x56, 0x34, 0x12})
                                       << none << true << QStringLiteral("305419896") << 0;
    QTest::newRow("number 0x00000105, last zero byte cut")
        << true << true << reg::TypeDword << bytes({0x05, 0x01, 0x00, 0x00}) << none << true
        << QStringLiteral("261") << 0;
    QTest::newRow("number 0xFFFFFFFF, unsigned")
        << true << true << reg::TypeDword << bytes({0xFF, 0xFF, 0xFF, 0xFF}) << none << true
        << QStringLiteral("4294967295") << 0;
    QTest::newRow("expandable text leaves KeyVal")
        << true << true << kTypeExpandSz << text(QStringLiteral("%SystemRoot%")) << before << true << before
        << 0;
    QTest::newRow("missing key") << false << false << reg::TypeSz << QByteArray() << before << false << none
                                 << 0;
    QTest::newRow("missing value") << true << false << reg::TypeSz << QByteArray() << before << false << none
                                   << 0;
    QTest::newRow("no data is an invalid argument")
        << true << true << reg::TypeSz << QByteArray() << before << false << before << err::InvalidArgument;
}

void TestAbout::getKeyValue() {
    QFETCH(bool, keyExists);
    QFETCH(bool, valueExists);
    QFETCH(quint32, type);
    QFETCH(QByteArray, data);
    QFETCH(QString, keyValIn);
    QFETCH(bool, result);
    QFETCH(QString, keyVal);
    QFETCH(int, error);
    const QString key = QStringLiteral("SOFTWARE\\Quendral\\Test");
    if (keyExists)
        m_registry->addKey(key);
    if (valueExists)
        m_registry->setValue(key, QStringLiteral("Value"), type, data);

    QString value = keyValIn;
    int raised = 0;
    bool got = false;
    try {
        got = m_form->GetKeyValue(reg::LocalMachine, key, QStringLiteral("Value"), value);
    } catch (const RuntimeError& e) {
        raised = e.number();
    }
    QCOMPARE(raised, error);
    QCOMPARE(got, result);
    QCOMPARE(value, keyVal);
    QCOMPARE(m_registry->openedKeys(), QStringList{key});
    QCOMPARE(m_registry->opens.first().options, 0u);
    QCOMPARE(m_registry->opens.first().access, 0x2003Fu);
    QVERIFY(m_registry->everyOpenClosed());
}

void TestAbout::startSysInfo_data() {
    // "<folder>" stands for a temporary folder, which holds the tool's program file where the row says.
    QTest::addColumn<bool>("pathExists");
    QTest::addColumn<quint32>("pathType");
    QTest::addColumn<QByteArray>("pathValue");
    QTest::addColumn<QString>("folderValue"); // empty: no "MSINFO" value
    QTest::addColumn<bool>("toolInFolder");
    QTest::addColumn<bool>("failStart");
    QTest::addColumn<QString>("started"); // empty: nothing started, the message shown
    QTest::addColumn<bool>("secondLookup");

    const QByteArray nowhere = text(QStringLiteral("/nowhere/sysinfo tool"));
    QTest::newRow("PATH started as it stands, no second lookup")
        << true << reg::TypeSz << nowhere << "<folder>" << false << false << "/nowhere/sysinfo tool" << false;
    QTest::newRow("only MSINFO, tool in the folder") << false << reg::TypeSz << QByteArray() << "<folder>"
                                                     << true << false << "<folder>/MSINFO32.EXE" << true;
    QTest::newRow("MSINFO folder with a trailing separator")
        << false << reg::TypeSz << QByteArray() << "<folder>/" << true << false << "<folder>//MSINFO32.EXE"
        << true;
    QTest::newRow("MSINFO folder without the tool")
        << false << reg::TypeSz << QByteArray() << "<folder>" << false << false << QString() << true;
    QTest::newRow("nothing in the registry")
        << false << reg::TypeSz << QByteArray() << QString() << false << false << QString() << true;
    QTest::newRow("PATH larger than the buffer, MSINFO used")
        << true << reg::TypeSz << QByteArray(1025, 'x') << "<folder>" << true << false
        << "<folder>/MSINFO32.EXE" << true;
    QTest::newRow("PATH of another type leaves the path empty")
        << true << kTypeExpandSz << nowhere << "<folder>" << true << false << QString() << false;
    QTest::newRow("PATH without data")
        << true << reg::TypeSz << QByteArray() << "<folder>" << true << false << QString() << false;
    QTest::newRow("start fails") << true << reg::TypeSz << nowhere << QString() << false << true << QString()
                                 << false;
}

void TestAbout::startSysInfo() {
    QFETCH(bool, pathExists);
    QFETCH(quint32, pathType);
    QFETCH(QByteArray, pathValue);
    QFETCH(QString, folderValue);
    QFETCH(bool, toolInFolder);
    QFETCH(bool, failStart);
    QFETCH(QString, started);
    QFETCH(bool, secondLookup);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (toolInFolder) {
        QFile tool(folder.filePath(QStringLiteral("MSINFO32.EXE")));
        QVERIFY(tool.open(QIODevice::WriteOnly));
    }
    const auto inFolder = [&](QString value) {
        return value.replace(QStringLiteral("<folder>"), folder.path());
    };
    if (pathExists)
        m_registry->setValue(kToolKey, QStringLiteral("PATH"), pathType, pathValue);
    if (!folderValue.isEmpty())
        m_registry->setValue(kToolFolderKey, QStringLiteral("MSINFO"), reg::TypeSz,
                             text(inFolder(folderValue)));
    m_launcher->failStart = failStart;

    m_form->StartSysInfo();

    QStringList startedPaths;
    for (const auto& start : m_launcher->started) {
        startedPaths << start.path;
        QCOMPARE(start.windowStyle, ShowNormalFocus);
    }
    QCOMPARE(startedPaths, started.isEmpty() ? QStringList() : QStringList{inFolder(started)});
    QCOMPARE(m_engine->boxes.size(), started.isEmpty() ? 1 : 0);
    if (started.isEmpty()) {
        QCOMPARE(m_engine->boxes.first().prompt, kUnavailable);
        QCOMPARE(m_engine->boxes.first().buttons, MsgOkOnly);
        QCOMPARE(m_engine->boxes.first().title, QStringLiteral("Quendral"));
    }
    QCOMPARE(m_registry->openedKeys(),
             secondLookup ? QStringList({kToolKey, kToolFolderKey}) : QStringList{kToolKey});
    QVERIFY(m_registry->everyOpenClosed());
    // The program file is looked for only where only the folder is known.
    if (secondLookup && !folderValue.isEmpty())
        QCOMPARE(m_launcher->listed, QStringList{inFolder(folderValue) + QStringLiteral("/MSINFO32.EXE")});
    else
        QVERIFY(m_launcher->listed.isEmpty());
    QVERIFY(!m_engine->programEnded());
}

void TestAbout::startSysInfoFindsTheToolOnPath_data() {
    QTest::addColumn<QByteArray>("desktop"); // XDG_CURRENT_DESKTOP
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<QStringList>("plainFiles"); // on PATH, but not programs
    QTest::addColumn<bool>("failStart");
    QTest::addColumn<QString>("started"); // empty: nothing started, the message shown
    QTest::newRow("the desktop's own first")
        << QByteArray("GNOME") << QStringList{"hardinfo", "gnome-system-monitor"} << QStringList() << false
        << "gnome-system-monitor";
    QTest::newRow("another desktop's own")
        << QByteArray("KDE") << QStringList{"gnome-system-monitor", "kinfocenter"} << QStringList() << false
        << "kinfocenter";
    QTest::newRow("a list of desktop names")
        << QByteArray("ubuntu:GNOME") << QStringList{"cpu-x", "gnome-system-monitor"} << QStringList()
        << false << "gnome-system-monitor";
    QTest::newRow("an unknown desktop: the list's order")
        << QByteArray("Sway") << QStringList{"cpu-x", "xfce4-taskmanager", "hardinfo"} << QStringList()
        << false << "xfce4-taskmanager";
    QTest::newRow("no desktop named: hardware tools last")
        << QByteArray() << QStringList{"cpu-x", "hardinfo"} << QStringList() << false << "hardinfo";
    QTest::newRow("a file that cannot run is passed over")
        << QByteArray("GNOME") << QStringList{"cpu-x"} << QStringList{"gnome-system-monitor"} << false
        << "cpu-x";
    QTest::newRow("none installed: the message")
        << QByteArray("GNOME") << QStringList() << QStringList{"gnome-system-monitor"} << false << QString();
    QTest::newRow("the start fails: the message")
        << QByteArray("GNOME") << QStringList{"gnome-system-monitor"} << QStringList() << true << QString();
}

void TestAbout::startSysInfoFindsTheToolOnPath() {
    QFETCH(QByteArray, desktop);
    QFETCH(QStringList, programs);
    QFETCH(QStringList, plainFiles);
    QFETCH(bool, failStart);
    QFETCH(QString, started);
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    for (const QString& name : programs + plainFiles) {
        QFile file(bin.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        if (programs.contains(name))
            QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH"), desktopBefore = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("PATH", QFile::encodeName(bin.path()));
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    m_launcher->failStart = failStart;
    about::frmAbout form(m_engine->engine, *m_launcher, *m_registry, about::SysInfoLookup::Path);
    form.StartSysInfo();
    qputenv("PATH", path);
    qputenv("XDG_CURRENT_DESKTOP", desktopBefore);

    QStringList startedPaths;
    for (const auto& start : m_launcher->started)
        startedPaths << start.path;
    QCOMPARE(startedPaths, started.isEmpty() ? QStringList() : QStringList{bin.filePath(started)});
    QCOMPARE(m_engine->boxes.size(), started.isEmpty() ? 1 : 0);
    if (started.isEmpty())
        QCOMPARE(m_engine->boxes.first().prompt, kUnavailable);
    QVERIFY(m_registry->openedKeys().isEmpty());
}

void TestAbout::layoutInPixels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("pixels");
    // Twips / 15, rounded to the nearest pixel.
    QTest::newRow("picIcon 240,240,540,540") << "picIcon" << QRect(16, 16, 36, 36);
    QTest::newRow("lblTitle 1080,240,3885,480") << "lblTitle" << QRect(72, 16, 259, 32);
    QTest::newRow("lblVersion 1050,900,3885,225") << "lblVersion" << QRect(70, 60, 259, 15);
    QTest::newRow("lblDescription 1050,1485,3885,450") << "lblDescription" << QRect(70, 99, 259, 30);
    QTest::newRow("cmdOK 4245,2625,1260,345") << "cmdOK" << QRect(283, 175, 84, 23);
    QTest::newRow("cmdSysInfo 4260,3075,1245,345") << "cmdSysInfo" << QRect(284, 205, 83, 23);
}

void TestAbout::layoutInPixels() {
    QFETCH(QString, name);
    QFETCH(QRect, pixels);
    m_form->Show();
    auto* widget = m_form->control<QWidget>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->geometry(), pixels);
}

void TestAbout::windowDesign() {
    m_form->Show();
    QWidget* window = m_form->window();
    QCOMPARE(m_form->Caption(), QStringLiteral("About Quendral Zedi!"));
    // A fixed client area of 5730 x 3555 twips, without minimise or maximise, centred.
    QCOMPARE(window->minimumSize(), QSize(382, 237));
    QCOMPARE(window->maximumSize(), QSize(382, 237));
    QVERIFY(!(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(window->windowModality(), Qt::NonModal);
    const QPoint centre = window->screen()->availableGeometry().center();
    // Within the width of the window's frame, which is not known until it is shown.
    QVERIFY((window->frameGeometry().center() - centre).manhattanLength() <= 8);
    QVERIFY(!window->windowIcon().isNull());

    QCOMPARE(m_form->control<QLabel>("picIcon")->pixmap().size(), QSize(32, 32));
    QAccessibleInterface* icon = QAccessible::queryAccessibleInterface(m_form->control<QLabel>("picIcon"));
    QVERIFY(icon);
    QCOMPARE(icon->text(QAccessible::Name), QStringLiteral("Quendral Zedi icon"));
    auto* title = m_form->control<QLabel>("lblTitle");
    QCOMPARE(title->text(), QStringLiteral("Quendral Zedi!"));
    QCOMPARE(title->font().pointSizeF(), 13.5);
    QVERIFY(title->font().bold());
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(Qt::black));
    auto* version = m_form->control<QLabel>("lblVersion");
    QCOMPARE(version->font().pointSizeF(), 9.75);
    QVERIFY(!version->font().bold());
    auto* description = m_form->control<QLabel>("lblDescription");
    QVERIFY(description->wordWrap());
    QCOMPARE(description->text(),
             QStringLiteral("Live camera stills and the weather of the city of Quendral, with "
                            "the time left until your next vacation."));
    QCOMPARE(description->palette().color(QPalette::WindowText), QColor(Qt::black));
    // The description fits its two lines.
    QVERIFY(description->heightForWidth(description->width()) <= description->height());
    QCOMPARE(m_form->control<QPushButton>("cmdOK")->text(), QStringLiteral("OK"));
    QCOMPARE(m_form->control<QPushButton>("cmdSysInfo")->text(), QStringLiteral("&System Info..."));
}

void TestAbout::etchedSeparator() {
    m_form->Show();
    const QImage image = m_form->window()->grab().toImage();
    // Grey row 163 from x 6, white rows 164 and 165 from x 7, both to x 377; window colour around.
    const QColor background = m_form->window()->palette().color(QPalette::Window);
    QCOMPARE(image.pixelColor(6, 163), QColor(128, 128, 128));
    QCOMPARE(image.pixelColor(377, 163), QColor(128, 128, 128));
    QCOMPARE(image.pixelColor(7, 164), QColor(Qt::white));
    QCOMPARE(image.pixelColor(200, 165), QColor(Qt::white));
    QCOMPARE(image.pixelColor(200, 162), background);
    QCOMPARE(image.pixelColor(200, 166), background);
    QCOMPARE(image.pixelColor(6, 164), background);
    QCOMPARE(image.pixelColor(378, 163), background);
}

void TestAbout::versionLineAfterEveryLoad() {
    m_form->Show();
    QCOMPARE(m_form->control<QLabel>("lblVersion")->text(), QStringLiteral("Version 4.0"));
    m_form->Unload();
    QVERIFY(!m_form->isLoaded());
    m_form->Show();
    QCOMPARE(m_form->control<QLabel>("lblVersion")->text(), QStringLiteral("Version 4.0"));
}

void TestAbout::closedByOkEnterAndEscape_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key"); // 0: a click on "OK"
    QTest::newRow("OK clicked") << "cmdOK" << 0;
    QTest::newRow("Enter on OK") << "cmdOK" << int(Qt::Key_Return);
    QTest::newRow("Escape on OK") << "cmdOK" << int(Qt::Key_Escape);
    QTest::newRow("Escape on System Info") << "cmdSysInfo" << int(Qt::Key_Escape);
}

void TestAbout::closedByOkEnterAndEscape() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    m_form->Show();
    auto* button = m_form->control<QPushButton>(focus);
    if (key == 0)
        QTest::mouseClick(button, Qt::LeftButton);
    else
        QTest::keyClick(button, Qt::Key(key));
    QVERIFY(!m_form->isLoaded());
    QCOMPARE(m_engine->normalEnds, QList<int>{EXIT_SUCCESS});
    QVERIFY(m_launcher->started.isEmpty());
    QVERIFY(m_engine->boxes.isEmpty());
}

void TestAbout::focusAndAccessKey() {
    m_registry->setValue(kToolKey, QStringLiteral("PATH"), reg::TypeSz, text(QStringLiteral("/opt/sysinfo")));
    m_form->Show();
    QWidget* window = m_form->window();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(QApplication::focusWidget(), m_form->control<QWidget>("cmdOK"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_form->control<QWidget>("cmdSysInfo"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_form->control<QWidget>("cmdOK"));

    // The access key presses the button as a click would, after a moment.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(m_launcher->started.size(), 1);
    QCOMPARE(m_launcher->started.first().path, QStringLiteral("/opt/sysinfo"));
    QVERIFY(m_form->isLoaded());
}

void TestAbout::sysInfoFailureKeepsTheBoxOpen() {
    m_form->Show();
    QTest::mouseClick(m_form->control<QPushButton>("cmdSysInfo"), Qt::LeftButton);
    QCOMPARE(m_engine->boxes.size(), 1);
    QCOMPARE(m_engine->boxes.first().prompt, kUnavailable);
    QCOMPARE(m_engine->boxes.first().title, QStringLiteral("Quendral"));
    QVERIFY(m_form->isLoaded());
    QVERIFY(m_form->window()->isVisible());
    QVERIFY(!m_engine->programEnded());
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
