// The user's own cameras: the wall fetching what quendral-zedi.ini names, a source whose address
// cannot be used confined to itself, passwords kept out of every text, and the Cameras dialog.
#include "fakeservices.h"
#include "filebytes.h"
#include "loopbackserver.h"
#include "programfoldercopy.h"
#include "tlsfixture.h"

#include "app/frmmain.h"
#include "camera/camerawall.h"
#include "feed/feedpictures.h"
#include "platform/forms/controls.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>

using platform::PictureControl;
using Answer = LoopbackServer::Answer;

namespace {

const QStringList kQuendral = {
    QStringLiteral("http://cams.quendral.example/ec_metros/nevada/quendral/mgm.jpg"),
    QStringLiteral("http://198.51.100.23/strato/strato.jpg"),
    QStringLiteral("http://198.51.100.23/sunset/sunset.jpg"),
    QStringLiteral("http://cams.quendral.example/ec_metros/nevada/quendral/paris.jpg"),
    QStringLiteral("http://banner.quendral-weather.example/banner/infobox/US/NV/Quendral.gif"),
};
const QString kSecret = QStringLiteral("s3cret");

QByteArray cameraPicture(int camera) {
    return feed::cameraPicture(camera, QDateTime(QDate(2026, 12, 12), QTime(17, 30, 5)));
}

Answer picture(const QByteArray& body) {
    return {200, "image/jpeg", body, {}, LoopbackServer::Fault::None};
}

// Every text the program shows or gives a screen reader, in every window.
QStringList everyText() {
    QStringList texts;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets << window;
        for (QWidget* widget : std::as_const(widgets)) {
            texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription()
                  << widget->windowTitle();
            if (auto* label = qobject_cast<QLabel*>(widget))
                texts << label->text();
            if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && edit->echoMode() == QLineEdit::Normal)
                texts << edit->text();
            if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget))
                texts << accessible->text(QAccessible::Name) << accessible->text(QAccessible::Description)
                      << accessible->text(QAccessible::Value);
        }
    }
    return texts;
}

} // namespace

class TestCameras : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void wallFetchesTheUsersCameras();
    void httpsCameraThroughTheProxy();
    void forecastFromTheSettingsFile();
    void dialogIsFilledFromTheFileWithoutPasswords();
    void dialogTestShowsThePictureOrTheReason();
    void badAddressIsExplainedNextToItsField();
    void restoreDefaultsThenOKWritesAndRefreshes();
    void cancelWritesNothing();
    void changedAddressNeverShowsTheOldCamerasPicture();
    void keyboardOnlyRoundTrip();

private:
    QString settingsFile() const { return m_folder->file(QStringLiteral("quendral-zedi.ini")); }
    QString capture(int source) const { return m_folder->file(QStringLiteral("capture%1.gif").arg(source)); }
    void serveQuendral();
    void start();
    void waitForTheCycle();
    PictureControl* control(const char* name) const { return m_form->control<PictureControl>(name); }
    QString caption(const char* name) const { return m_form->control<QLabel>(name)->text(); }
    void openDialog();
    QWidget* dialog() const;
    template <typename T> T* field(const QString& name) const { return dialog()->findChild<T*>(name); }

    std::unique_ptr<ProgramFolderCopy> m_folder;
    std::unique_ptr<FakeServices> m_services;
    std::unique_ptr<LoopbackServer> m_server;
    std::unique_ptr<app::frmMain> m_form;
};

void TestCameras::init() {
    m_folder = std::make_unique<ProgramFolderCopy>();
    m_services = std::make_unique<FakeServices>();
    m_server = std::make_unique<LoopbackServer>();
}

void TestCameras::cleanup() {
    m_form.reset();
    m_server.reset();
    m_services.reset();
    m_folder.reset();
}

void TestCameras::serveQuendral() {
    for (int i = 0; i < 4; ++i)
        m_server->serve(kQuendral[i], picture(cameraPicture(i + 1)));
    m_server->serve(kQuendral[4],
                    Answer{200, "image/gif", feed::weatherBanner(QDateTime::currentDateTime()), {}, {}});
}

void TestCameras::start() {
    m_form = std::make_unique<app::frmMain>(m_services->in(m_folder->path()));
    m_services->recorder.engine.guard([this] { m_form->Show(); });
    waitForTheCycle();
}

void TestCameras::waitForTheCycle() {
    if (m_form->isLoaded())
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->cameraWall().cycleRunning(), 30000);
}

void TestCameras::openDialog() {
    m_form->control<QAction>("mnuCameras")->trigger();
    QVERIFY(dialog());
}

QWidget* TestCameras::dialog() const {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->objectName() == QLatin1String("frmCameras"))
            return window;
    return nullptr;
}

void TestCameras::wallFetchesTheUsersCameras() {
    writeFile(settingsFile(), "[Camera1]\nAddress=http://viewer:s3cret@cams.example.org/cam1.jpg\n"
                              "Place=Harbour\n"
                              "[Camera2]\nAddress=ftp://cams.example.org/cam2.jpg\n"
                              "[Camera3]\nAddress=http://viewer:s3cret@cams.example.org/cam3.jpg\n"
                              "[Camera4]\nPlace=Z\xc3\xbcrich, S\xc3\xbc"
                              "d\n");
    writeFile(capture(2), cameraPicture(2)); // fetched from the address before
    serveQuendral();
    m_server->serve(QStringLiteral("http://cams.example.org/cam1.jpg"), picture(cameraPicture(1)));
    // cam3.jpg is not served: the server answers 404.
    start();

    // Camera 1 from the user's address, its place under it and under the enlarged view.
    QCOMPARE(fileBytes(capture(1)), cameraPicture(1));
    QVERIFY(control("imgLV1")->words().isEmpty());
    QVERIFY(m_server->requests().contains(QStringLiteral("http://cams.example.org/cam1.jpg")));
    QCOMPARE(caption("lblMGM"), QStringLiteral("Harbour"));
    QCOMPARE(caption("lblMainPicture"), QStringLiteral("Harbour"));
    QCOMPARE(control("imgLV1")->accessibleName(), QStringLiteral("Camera ONE: Harbour"));

    // Camera 2's address cannot be used: not fetched, its own picture says so, its file untouched.
    QCOMPARE(control("imgLV2")->words(), QStringList{QStringLiteral("Camera TWO unavailable")});
    const QString reason =
        QStringLiteral("The address in quendral-zedi.ini for Camera TWO is not an http or https address");
    QCOMPARE(control("imgLV2")->toolTip(), reason);
    QCOMPARE(control("imgLV2")->accessibleDescription(), QStringLiteral("Camera TWO unavailable: ") + reason);
    QCOMPARE(fileBytes(capture(2)), cameraPicture(2));
    QVERIFY(!m_server->requests().contains(kQuendral[1]));
    QTest::mouseClick(control("imgLV2"), Qt::LeftButton);
    QCOMPARE(control("imgMain")->words(), QStringList{QStringLiteral("Camera TWO unavailable")});

    // Camera 3 failed: its address is named without the password.
    QCOMPARE(control("imgLV3")->toolTip(),
             QStringLiteral("the server said 404 (not found)\n"
                            "http://viewer@cams.example.org/cam3.jpg answered HTTP status 404"));

    // Camera 4 from the built-in address, under the user's place; the banner as always.
    QCOMPARE(fileBytes(capture(4)), cameraPicture(4));
    QCOMPARE(caption("lblParis"), QString::fromUtf8("Zürich, Süd"));
    QTest::mouseClick(control("imgLV4"), Qt::LeftButton);
    QCOMPARE(caption("lblMainPicture"), QString::fromUtf8("Zürich, Süd"));
    QCOMPARE(control("imgMain")->accessibleName(), QString::fromUtf8("Enlarged camera: Zürich, Süd"));
    QVERIFY(control("imgWeather")->words().isEmpty());

    // The dialog shows no password either.
    openDialog();
    for (const QString& text : everyText())
        QVERIFY2(!text.contains(kSecret), qPrintable(text));
    QVERIFY(m_services->recorder.boxes.isEmpty());
}

void TestCameras::httpsCameraThroughTheProxy() {
    const QString address = QStringLiteral("https://cams.example.org/harbour/latest.jpg");
    writeFile(settingsFile(), "[Camera1]\nAddress=" + address.toUtf8() + "\nPlace=Harbour\n");
    serveQuendral();
    {
        TlsWorld world({QStringLiteral("cams.example.org")});
        world.serve(address, picture(cameraPicture(3)));
        start();
        QCOMPARE(fileBytes(capture(1)), cameraPicture(3));
        QVERIFY(control("imgLV1")->words().isEmpty());
        QVERIFY(control("imgLV1")->toolTip().isEmpty());
        QVERIFY(world.proxy().connectTargets().contains(QStringLiteral("cams.example.org:443")));
    }
    // The same name now answered with a certificate no authority issued: the last good picture stays,
    // marked, and says why.
    TlsWorld impostor({QStringLiteral("cams.example.org")}, TlsWorld::Certificate::SelfSigned);
    impostor.serve(address, picture(cameraPicture(4)));
    QTest::mouseClick(m_form->control<QPushButton>("cmdRefresh"), Qt::LeftButton);
    waitForTheCycle();
    QCOMPARE(fileBytes(capture(1)), cameraPicture(3));
    QCOMPARE(control("imgLV1")->words().first(), QStringLiteral("NOT CURRENT"));
    const QStringList lines = control("imgLV1")->toolTip().split(u'\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].endsWith(QStringLiteral(": the certificate of cams.example.org is not trusted "
                                              "(self-signed certificate)")),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(QStringLiteral("Cannot fetch ") + address), qPrintable(lines[1]));
    QVERIFY(impostor.server().requests().isEmpty());
}

void TestCameras::forecastFromTheSettingsFile() {
    serveQuendral();
    writeFile(settingsFile(), "[Forecast]\nAddress=https://forecast.example.org/quendral?days=7\n");
    start();
    QTest::mouseClick(control("imgWeather"), Qt::LeftButton);
    QCOMPARE(m_services->desktop.calls.size(), 1);
    QCOMPARE(m_services->desktop.calls.first().file,
             QStringLiteral("https://forecast.example.org/quendral?days=7"));

    // An address that cannot be opened is explained instead of handed to the browser.
    m_form.reset();
    writeFile(settingsFile(), "[Forecast]\nAddress=javascript:alert(1)\n");
    start();
    QTest::mouseClick(control("imgWeather"), Qt::LeftButton);
    QCOMPARE(m_services->desktop.calls.size(), 1);
    QCOMPARE(m_services->recorder.boxes.size(), 1);
    QCOMPARE(m_services->recorder.boxes.first().prompt,
             QStringLiteral(
                 "The address in quendral-zedi.ini for the forecast page is not an http or https address"));
}

void TestCameras::dialogIsFilledFromTheFileWithoutPasswords() {
    serveQuendral();
    writeFile(settingsFile(),
              "[Camera3]\nAddress=https://viewer:s3cret@cams.example.org/cam3.jpg\nPlace=Pier\n");
    start();
    openDialog();
    QCOMPARE(field<QLineEdit>("txtPlace1")->text(), QStringLiteral("MGM Grand Hotel/Casino"));
    QCOMPARE(field<QLineEdit>("txtAddress1")->text(), kQuendral[0]);
    QCOMPARE(field<QLineEdit>("txtPlace3")->text(), QStringLiteral("Pier"));
    QCOMPARE(field<QLineEdit>("txtAddress3")->text(),
             QStringLiteral("https://viewer@cams.example.org/cam3.jpg"));
    QCOMPARE(field<QLineEdit>("txtPassword3")->text(), kSecret);
    QCOMPARE(field<QLineEdit>("txtPassword3")->echoMode(), QLineEdit::Password);
    QVERIFY(!m_form->Enabled());

    // A password typed into the address moves to the password field once the address is left.
    QLineEdit* address = field<QLineEdit>("txtAddress2");
    address->setText(QStringLiteral("https://guest:hunter2@cams.example.org/cam2.jpg"));
    emit address->editingFinished();
    QCOMPARE(address->text(), QStringLiteral("https://guest@cams.example.org/cam2.jpg"));
    QCOMPARE(field<QLineEdit>("txtPassword2")->text(), QStringLiteral("hunter2"));
}

void TestCameras::dialogTestShowsThePictureOrTheReason() {
    serveQuendral();
    m_server->serve(QStringLiteral("http://cams.example.org/live.jpg"), picture(cameraPicture(3)));
    start();
    openDialog();
    auto* result = field<QLabel>("lblTestResult");
    auto* shown = field<PictureControl>("picTest");

    field<QLineEdit>("txtAddress2")->setText(QStringLiteral("http://cams.example.org/live.jpg"));
    QTest::mouseClick(field<QPushButton>("cmdTest2"), Qt::LeftButton);
    QTRY_VERIFY(!shown->picture().isNull());
    QCOMPARE(result->text(), QStringLiteral("Camera TWO: a picture arrived, as shown here"));
    QCOMPARE(shown->accessibleDescription(), result->text());

    field<QLineEdit>("txtAddress2")->setText(QStringLiteral("http://cams.example.org/gone.jpg"));
    QTest::mouseClick(field<QPushButton>("cmdTest2"), Qt::LeftButton);
    QTRY_COMPARE(result->text(), QStringLiteral("Camera TWO: the server said 404 (not found)"));
    QVERIFY(shown->picture().isNull());

    // A page where a picture should be.
    m_server->serve(QStringLiteral("http://cams.example.org/page.jpg"),
                    Answer{200, "text/html", "<html></html>", {}, {}});
    field<QLineEdit>("txtAddress5")->setText(QStringLiteral("http://cams.example.org/page.jpg"));
    QTest::mouseClick(field<QPushButton>("cmdTest5"), Qt::LeftButton);
    QTRY_COMPARE(result->text(),
                 QStringLiteral("Weather banner: the server sent no picture (not a JPEG or GIF picture)"));

    // Testing changes nothing: the file is not written, the wall is as it was.
    QVERIFY(!QFile::exists(settingsFile()));
    QCOMPARE(caption("lblStratosphere"), QStringLiteral("Stratosphere Hotel/Casino"));
}

void TestCameras::badAddressIsExplainedNextToItsField() {
    serveQuendral();
    start();
    openDialog();
    QLineEdit* address = field<QLineEdit>("txtAddress4");
    address->setText(QStringLiteral("cams.example.org/cam4.jpg"));
    field<QLineEdit>("txtAddress6")->setText(QStringLiteral("https://"));
    QTest::mouseClick(field<QPushButton>("cmdOK"), Qt::LeftButton);

    QVERIFY(dialog());
    QVERIFY(!QFile::exists(settingsFile()));
    QVERIFY(m_services->recorder.boxes.isEmpty());
    auto* fault = field<QLabel>("lblFault4");
    QVERIFY(fault->isVisible());
    QCOMPARE(fault->text(), QStringLiteral("This address is not an http or https address."));
    QCOMPARE(address->accessibleDescription(), fault->text());
    QCOMPARE(field<QLabel>("lblFault6")->text(), QStringLiteral("This address has no host name."));
    QVERIFY(!field<QLabel>("lblFault1")->isVisible());
    QCOMPARE(dialog()->focusWidget(), address);

    // Mended, the same OK saves.
    address->setText(QStringLiteral("https://cams.example.org/cam4.jpg"));
    field<QLineEdit>("txtAddress6")->clear(); // back to the built-in forecast page
    QTest::mouseClick(field<QPushButton>("cmdOK"), Qt::LeftButton);
    QVERIFY(!dialog());
    QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value("Camera4/Address").toString(),
             QStringLiteral("https://cams.example.org/cam4.jpg"));
}

void TestCameras::restoreDefaultsThenOKWritesAndRefreshes() {
    serveQuendral();
    writeFile(settingsFile(),
              "; my cameras\n[Camera1]\nAddress=http://viewer:s3cret@cams.example.org/cam1.jpg\n"
              "Place=Harbour\nZoom=2\n[Elsewhere]\nColour=teal\n");
    m_server->serve(QStringLiteral("http://cams.example.org/cam1.jpg"), picture(cameraPicture(2)));
    start();
    QCOMPARE(fileBytes(capture(1)), cameraPicture(2));
    openDialog();
    QTest::mouseClick(field<QPushButton>("cmdRestore"), Qt::LeftButton);
    QCOMPARE(field<QLineEdit>("txtAddress1")->text(), kQuendral[0]);
    QCOMPARE(field<QLineEdit>("txtPlace1")->text(), QStringLiteral("MGM Grand Hotel/Casino"));
    QVERIFY(field<QLineEdit>("txtPassword1")->text().isEmpty());
    // Restoring alone writes nothing.
    QVERIFY(fileBytes(settingsFile()).contains("cam1.jpg"));

    const qsizetype requestsBefore = m_server->requests().size();
    QTest::mouseClick(field<QPushButton>("cmdOK"), Qt::LeftButton);
    QVERIFY(!dialog());
    QVERIFY(m_form->Enabled());
    waitForTheCycle();
    const QSettings settings(settingsFile(), QSettings::IniFormat);
    QVERIFY(!settings.contains("Camera1/Address"));
    QVERIFY(!settings.contains("Camera1/Place"));
    QCOMPARE(settings.value("Camera1/Zoom").toString(), QStringLiteral("2"));
    QCOMPARE(settings.value("Elsewhere/Colour").toString(), QStringLiteral("teal"));
    // The wall took the list and fetched again, from the Quendral camera.
    QVERIFY(m_server->requests().mid(requestsBefore).contains(kQuendral[0]));
    QCOMPARE(fileBytes(capture(1)), cameraPicture(1));
    QCOMPARE(caption("lblMGM"), QStringLiteral("MGM Grand Hotel/Casino"));
    QCOMPARE(caption("lblMainPicture"), QStringLiteral("MGM Grand Hotel/Casino"));
}

void TestCameras::cancelWritesNothing() {
    serveQuendral();
    const QByteArray before = "[Camera2]\nPlace=Pier\n";
    writeFile(settingsFile(), before);
    start();
    openDialog();
    field<QLineEdit>("txtPlace2")->setText(QStringLiteral("Lighthouse"));
    field<QLineEdit>("txtAddress2")->setText(QStringLiteral("https://cams.example.org/cam2.jpg"));
    const qsizetype requestsBefore = m_server->requests().size();
    QTest::mouseClick(field<QPushButton>("cmdCancel"), Qt::LeftButton);
    QVERIFY(!dialog());
    QVERIFY(m_form->Enabled());
    QCOMPARE(fileBytes(settingsFile()), before);
    QCOMPARE(caption("lblStratosphere"), QStringLiteral("Pier"));
    QCOMPARE(m_server->requests().size(), requestsBefore);

    // Opened again, it shows the file, not what was typed and cancelled.
    openDialog();
    QCOMPARE(field<QLineEdit>("txtPlace2")->text(), QStringLiteral("Pier"));
}

void TestCameras::changedAddressNeverShowsTheOldCamerasPicture() {
    serveQuendral();
    start();
    QCOMPARE(fileBytes(capture(2)), cameraPicture(2));
    openDialog();
    field<QLineEdit>("txtAddress2")->setText(QStringLiteral("http://cams.example.org/new.jpg")); // 404
    QTest::mouseClick(field<QPushButton>("cmdOK"), Qt::LeftButton);
    waitForTheCycle();

    // The capture file still holds the Quendral camera's picture, which is no picture of this camera.
    QCOMPARE(fileBytes(capture(2)), cameraPicture(2));
    QCOMPARE(control("imgLV2")->words(), QStringList{QStringLiteral("Camera TWO unavailable")});
    QCOMPARE(control("imgLV2")->toolTip(),
             QStringLiteral("the server said 404 (not found)\n"
                            "http://cams.example.org/new.jpg answered HTTP status 404"));
    // Another camera that failed as before keeps its own last picture, marked.
    m_server->serve(kQuendral[3], Answer{503, "text/html", "busy", {}, {}});
    QTest::mouseClick(m_form->control<QPushButton>("cmdRefresh"), Qt::LeftButton);
    waitForTheCycle();
    QCOMPARE(control("imgLV4")->words().first(), QStringLiteral("NOT CURRENT"));
    QCOMPARE(control("imgLV2")->words(), QStringList{QStringLiteral("Camera TWO unavailable")});
}

void TestCameras::keyboardOnlyRoundTrip() {
    serveQuendral();
    m_server->serve(QStringLiteral("http://cams.example.org/pier.jpg"), picture(cameraPicture(4)));
    start();
    QWidget* main = m_form->window();
    QApplication::setActiveWindow(main);
    QVERIFY(QTest::qWaitForWindowActive(main));

    // Alt+F opens the File menu; C chooses Cameras...
    QTest::keyClick(main, Qt::Key_F, Qt::AltModifier);
    QMenu* file = qobject_cast<QMainWindow*>(main)->menuBar()->findChild<QMenu*>(QStringLiteral("mnuFile"));
    QTRY_VERIFY(file && file->isVisible());
    QTest::keyClick(file, Qt::Key_C);
    QTRY_VERIFY(dialog());
    QApplication::setActiveWindow(dialog());
    QVERIFY(QTest::qWaitForWindowActive(dialog()));
    QCOMPARE(QApplication::focusWidget(), field<QWidget>("txtPlace1"));

    // Alt+3 goes to camera 3's place; Tab to its address, then its password.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), field<QWidget>("txtPlace3"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Pier"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), field<QWidget>("txtAddress3"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("http://viewer@cams.example.org/pier.jpg"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), field<QWidget>("txtPassword3"));
    QTest::keyClicks(QApplication::focusWidget(), kSecret);
    // Tab to Test, Space presses it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), field<QWidget>("cmdTest3"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_COMPARE(field<QLabel>("lblTestResult")->text(),
                 QStringLiteral("Camera THREE: a picture arrived, as shown here"));

    // Enter on a field is OK (on a button it presses that button).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), field<QWidget>("txtPlace4"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!dialog());
    waitForTheCycle();
    QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value("Camera3/Address").toString(),
             QStringLiteral("http://viewer:s3cret@cams.example.org/pier.jpg"));
    QCOMPARE(caption("lblRainbowCurve"), QStringLiteral("Pier"));
    QCOMPARE(fileBytes(capture(3)), cameraPicture(4));

    // Escape is Cancel.
    openDialog();
    QApplication::setActiveWindow(dialog());
    QVERIFY(QTest::qWaitForWindowActive(dialog()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!dialog());
    QVERIFY(m_form->Enabled());
}

QTEST_MAIN(TestCameras)
#include "tst_cameras.moc"
