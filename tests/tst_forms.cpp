// The forms layer: load and unload, the engine's report of an unhandled error, the program's end,
// keyboard routing to default and cancel buttons, pictures, clickable pictures, the age mark on a
// picture and the pointer.
#include "enginerecorder.h"

#include "platform/error/runtimeerror.h"
#include "platform/forms/app.h"
#include "platform/forms/controls.h"
#include "platform/forms/engine.h"
#include "platform/forms/form.h"
#include "platform/forms/messagebox.h"
#include "platform/forms/screen.h"
#include "platform/picture/picture.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <stdexcept>

using namespace platform;

namespace {

// A form whose handlers only count and record, so each test can see when the engine loads, shows
// and unloads it; the public fields are read and set by the tests directly.
class TestForm : public Form {
public:
    explicit TestForm(Engine& engine, const QString& name = QStringLiteral("frmTest")) : Form(engine, name) {}

    int loads = 0;
    int unloads = 0;
    // Set by Form_Load to whether the window was already visible at that moment; the test expects
    // false, since the window is shown only after loading finishes.
    bool visibleDuringLoad = true;
    bool failInLoad = false;
    // Runs inside Form_Load when set, so a test can do work in the middle of a load, such as
    // raising a signal and pumping events.
    std::function<void()> duringLoad;
    // Copied into Form_Unload's cancel argument; any nonzero value makes the unload keep the form
    // loaded and its window shown.
    int cancelUnload = 0;
    // Null until createWindow runs, so a test may use ok and other only after Show has loaded the
    // form.
    QPushButton* ok = nullptr;
    QPushButton* other = nullptr;
    int okClicks = 0;
    int otherClicks = 0;

protected:
    QWidget* createWindow() override {
        auto* window = new QWidget;
        // The last argument is a rectangle passed to createButton; other sits below ok, so the two
        // don't overlap.
        ok = createButton(window, "cmdOK", QStringLiteral("OK"), {0, 0, 975, 375});
        other = createButton(window, "cmdOther", QStringLiteral("Other"), {0, 450, 975, 375});
        QObject::connect(ok, &QPushButton::clicked, this, guarded([this] { ++okClicks; }));
        QObject::connect(other, &QPushButton::clicked, this, guarded([this] { ++otherClicks; }));
        // ok is both the default and the cancel button, so Escape on any control and Return on a
        // control that is not a button both click ok.
        setDefaultButton(ok);
        setCancelButton(ok);
        return window;
    }
    void Form_Load() override {
        ++loads;
        visibleDuringLoad = window()->isVisible();
        if (duringLoad)
            duringLoad();
        // The engine reports this as run-time error 53 with the text unchanged, as the load test's
        // expected prompt shows.
        if (failInLoad)
            throw RuntimeError(err::FileNotFound, QStringLiteral("File not found: /nowhere/Database.mdb"));
    }
    // The engine passes cancel in, and the value left in it decides whether the unload goes ahead.
    void Form_Unload(int& cancel) override {
        ++unloads;
        cancel = cancelUnload;
    }
};

// A form with a text field whose handler of the end of an edit counts the calls that come after the
// form's own part is destroyed, in counters outside it.
class FieldForm : public Form {
public:
    // Kept outside the form so the counts can still be read once the form has been destroyed; the
    // caller must keep them alive for longer than the form and its window.
    struct Counters {
        bool formGone = false;
        int lateCalls = 0;
    };
    FieldForm(Engine& engine, Counters& counters)
        : Form(engine, QStringLiteral("frmField")), m_counters(counters) {}
    // Runs before the base Form part and its window are torn down, so any handler call after this
    // point finds formGone set and counts as late.
    ~FieldForm() override { m_counters.formGone = true; }

    QLineEdit* field = nullptr;

protected:
    QWidget* createWindow() override {
        auto* window = new QWidget;
        field = new QLineEdit(window);
        // The handler captures a pointer to the counters rather than this, so it can run after the
        // form has gone without touching the destroyed object.
        Counters* counters = &m_counters;
        QObject::connect(field, &QLineEdit::editingFinished, this, [counters] {
            if (counters->formGone)
                ++counters->lateCalls;
        });
        return window;
    }

private:
    Counters& m_counters;
};

// Ends the event loop with the status, as the program's own end does, and records each end.
class LoopEnd : public ProgramEnd {
public:
    QList<int> normalEnds;
    QList<int> fatalEnds;
    // Records the status and then leaves the event loop with it, so Engine::run returns that same
    // status to the test.
    void endNormally(int status) override {
        normalEnds << status;
        QCoreApplication::exit(status);
    }
    void endAfterFailure(int status) override {
        fatalEnds << status;
        QCoreApplication::exit(status);
    }
};

// Ends a run that would otherwise never return, with a status no end of the program gives.
class RunTimeLimit {
public:
    // A status that neither end uses, so a run stopped by the limit fails the comparison with
    // EXIT_SUCCESS instead of hanging the suite.
    static constexpr int Status = 99;
    // Must be constructed before Engine::run is entered; the timer fires once after ten seconds
    // and stops with the object when it goes out of scope.
    RunTimeLimit() {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [] { QCoreApplication::exit(Status); });
        m_timer.start(10000);
    }

private:
    QTimer m_timer;
};

// The contrast ratio of two colours, as the Web Content Accessibility Guidelines define it.
double contrast(QColor a, QColor b) {
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) {
            // Turns a gamma-encoded channel in 0..1 into linear light; small values are scaled
            // down in a straight line, larger ones follow a power curve.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        // Weights the linear channels into relative luminance, with green counting most and blue
        // least.
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter luminance goes on top, so the ratio is at least 1; black against white gives
    // 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A picture of the kind named, at size: all white, all black, or busy with colours that change from
// one pixel to the next.
QImage testPicture(const QString& kind, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    if (kind == QLatin1String("white") || kind == QLatin1String("black")) {
        // A solid picture gives a worst case for a mark drawn with light or dark lettering.
        image.fill(kind == QLatin1String("white") ? Qt::white : Qt::black);
        return image;
    }
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * 5 + y * 71) & 255, (x * y * 13) & 255));
    return image;
}

// The widget drawn at a device pixel ratio, as a screen of that density shows it.
QImage rendered(QWidget* widget, qreal ratio) {
    // The image holds device pixels; at ratio 1.5 a 145-pixel-wide widget gives a 217- or
    // 218-pixel image, depending on how QSize rounds.
    QImage image(widget->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // Magenta marks any pixel the widget leaves unpainted, so such gaps show up as differences.
    image.fill(Qt::magenta);
    widget->render(&image);
    // Reset so pixel() and size() count device pixels, and the checks measure the box at the
    // density it was drawn.
    image.setDevicePixelRatio(1);
    return image;
}

// The smallest rectangle holding every pixel in which two pictures of one size differ.
QRect changedRegion(const QImage& before, const QImage& after) {
    // Stays empty when the pictures match, which the callers test with isEmpty() or compare with
    // QRect().
    QRect changed;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    return changed;
}

// Lettering as the pixels show it: the box is the commonest colour of the region, the text the pixel
// of the highest contrast to it.
struct Lettering {
    // The commonest colour in the region; on a tie, whichever comes first in the hash's iteration
    // order wins.
    QColor box;
    QColor text;
    // Starts at 1, the lowest possible contrast; if every pixel in the region is one colour it
    // stays 1 and text stays an invalid QColor.
    double ratio = 1;
};

Lettering readLettering(const QImage& image, const QRect& region) {
    QHash<QRgb, int> counts;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            ++counts[image.pixel(x, y)];
    Lettering lettering;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            lettering.box = QColor::fromRgb(it.key());
        }
    // A second pass is needed because the box colour must be known before any pixel can be
    // compared with it.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (contrast(QColor::fromRgb(it.key()), lettering.box) > lettering.ratio) {
            lettering.ratio = contrast(QColor::fromRgb(it.key()), lettering.box);
            lettering.text = QColor::fromRgb(it.key());
        }
    return lettering;
}

// Whether every pixel of the region's outermost rows and columns is of the colour: a box with sharp
// edges, its text inside it.
bool edgesAre(const QImage& image, const QRect& region, const QColor& colour) {
    // Checks the top and bottom rows in one loop and the left and right columns in the next; a
    // single pixel of another colour, such as an anti-aliased corner, fails the check.
    for (int x = region.left(); x <= region.right(); ++x)
        if (image.pixelColor(x, region.top()) != colour || image.pixelColor(x, region.bottom()) != colour)
            return false;
    for (int y = region.top(); y <= region.bottom(); ++y)
        if (image.pixelColor(region.left(), y) != colour || image.pixelColor(region.right(), y) != colour)
            return false;
    return true;
}

// A palette of dark texts on dark backgrounds in every role, as no text of the control's should use.
QPalette darkOnDarkPalette() {
    const QColor dark(40, 40, 44), darker(30, 30, 30);
    // The nine colours fill the constructor's roles from window text to window; every role gets
    // one of two close dark greys, so a mark that took both its text and box from the palette
    // would miss the 4.5:1 check.
    QPalette palette(dark, darker, dark, darker, darker, dark, dark, darker, darker);
    palette.setColor(QPalette::Highlight, darker);
    palette.setColor(QPalette::HighlightedText, dark);
    return palette;
}

// Records whether a widget was painted.
class PaintWatch : public QObject {
public:
    // The filter is installed on the widget itself, and the watch must be destroyed before the
    // widget it watches.
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        // Returning false lets every event, paint included, still reach the widget.
        return false;
    }
};

// The picture controls of the main window, in twips.
const Twips kThumbnail{0, 0, 2415, 1815};
// Bigger than the thumbnail, so the longest mark has room without elision; see the rows that use
// it.
const Twips kEnlarged{0, 0, 5415, 3975};
// The smallest of the three, used where elision and a half-density ratio make the box tightest.
const Twips kBanner{0, 0, 2175, 1695};

} // namespace

// Lets Twips serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(platform::Twips)

class TestForms : public QObject {
    Q_OBJECT
private slots:
    void twipsToPixels_data();
    void twipsToPixels();
    void showLoadsOnceAndShowsAfterLoad();
    void unloadThenShowLoadsAfresh();
    void cancelledUnloadKeepsTheForm();
    void errorDuringLoadIsReportedAndNothingShown();
    void errorInAHandlerIsReportedOnce_data();
    void errorInAHandlerIsReportedOnce();
    void programEndsWhenNoFormIsLoaded();
    void closeCommandUnloadsUnlessDisabled();
    void aDestroyedFormHearsNothingFromItsWindow();
    void enterAndEscapeReachTheButtons();
    void loadPicture_data();
    void loadPicture();
    void clickablePictureShowsFocusOnAnyPicture_data();
    void clickablePictureShowsFocusOnAnyPicture();
    void onlyAClickablePictureIsPressed_data();
    void onlyAClickablePictureIsPressed();
    void ageMarkReadsOnAnyPicture_data();
    void ageMarkReadsOnAnyPicture();
    void ageMarkFollowsTheDesignScale_data();
    void ageMarkFollowsTheDesignScale();
    void ageMarkStaysOverNewPicturesUntilCleared();
    void sameAgeMarkAgainPaintsNothing();
    void mousePointer();
    void runShowsTheStartupFormUntilTheSessionAsksToEnd();
    void sessionEndDuringTheStartEndsTheProgramAfterIt();
};

void TestForms::twipsToPixels_data() {
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("pixels");
    // 1440 twips to 96 pixels means 15 twips a pixel; the other rows follow that rate with
    // rounding to the nearest pixel.
    QTest::newRow("exact") << 1440 << 96;
    // 1327 / 15 = 88.47, which rounds down to 88.
    QTest::newRow("rounds down below a half") << 1327 << 88;
    // 2415 / 15 = 161 exactly; this is the thumbnail's width.
    QTest::newRow("rounds up from a half") << 2415 << 161;
    // 7 / 15 = 0.47, which rounds to 0, so a control this small has no pixel at all.
    QTest::newRow("small") << 7 << 0;
    // 8 / 15 = 0.53, just past half a pixel, which rounds up to 1.
    QTest::newRow("odd half") << 8 << 1;
}

void TestForms::twipsToPixels() {
    QFETCH(int, twips);
    QFETCH(int, pixels);
    QCOMPARE(platform::twipsToPixels(twips), pixels);
}

void TestForms::showLoadsOnceAndShowsAfterLoad() {
    EngineRecorder recorder;
    TestForm form(recorder.engine);
    form.Show();
    QVERIFY(form.isLoaded());
    // The window is still hidden while Form_Load runs and is shown only once loading has finished.
    QVERIFY(!form.visibleDuringLoad);
    QVERIFY(form.window()->isVisible());
    // A second Show on a loaded form neither calls Form_Load again nor counts the form twice.
    form.Show();
    QCOMPARE(form.loads, 1);
    QCOMPARE(recorder.engine.loadedForms(), 1);
    // Unloads so the form leaves the engine's count before it and the recorder go out of scope.
    form.Unload();
}

void TestForms::unloadThenShowLoadsAfresh() {
    EngineRecorder recorder;
    TestForm form(recorder.engine);
    // Keeps one form loaded, so unloading form doesn't end the program, which programEnded()
    // confirms below.
    TestForm keepAlive(recorder.engine, QStringLiteral("frmOther"));
    keepAlive.Show();
    form.Show();
    QPointer<QWidget> firstWindow = form.window();
    form.Unload();
    QCOMPARE(form.unloads, 1);
    QVERIFY(!form.isLoaded());
    QVERIFY(!firstWindow->isVisible());
    form.Show();
    QCOMPARE(form.loads, 2);
    // A fresh load builds a new window instead of reusing the first, which stays hidden.
    QVERIFY(form.window() != firstWindow);
    QVERIFY(!recorder.programEnded());
    form.Unload();
    keepAlive.Unload();
}

void TestForms::cancelledUnloadKeepsTheForm() {
    EngineRecorder recorder;
    TestForm form(recorder.engine);
    form.Show();
    // Form_Unload copies this into cancel, so the first unload is refused and the window stays
    // visible.
    form.cancelUnload = 1;
    form.Unload();
    QVERIFY(form.isLoaded());
    QVERIFY(form.window()->isVisible());
    form.cancelUnload = 0;
    form.Unload();
    QVERIFY(!form.isLoaded());
}

void TestForms::errorDuringLoadIsReportedAndNothingShown() {
    EngineRecorder recorder;
    TestForm form(recorder.engine);
    form.failInLoad = true;
    QApplication::processEvents();
    // guard catches the exception thrown by Form_Load and reports it; the test goes on afterwards
    // because the recorder only records the fatal end.
    recorder.engine.guard([&] { form.Show(); });
    QCOMPARE(recorder.boxes.size(), 1);
    // The prompt is the error number in quotes, a blank line, then the error's text.
    QCOMPARE(recorder.boxes[0].prompt,
             QStringLiteral("Run-time error '53':\n\nFile not found: /nowhere/Database.mdb"));
    QCOMPARE(recorder.boxes[0].buttons, MsgOkOnly);
    QCOMPARE(recorder.fatalEnds, QList<int>{EXIT_FAILURE});
    // The failed load leaves the window hidden, because showing comes only after Form_Load
    // returns.
    QVERIFY(!form.window()->isVisible());
}

void TestForms::errorInAHandlerIsReportedOnce_data() {
    // A number of 0 makes the handler throw std::runtime_error, which the engine reports as
    // run-time error 51 with "Internal error: " before the text.
    QTest::addColumn<int>("number"); // 0: an exception other than a run-time error
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("invalid picture") << int(err::InvalidPicture) << "Invalid picture: x.gif"
                                     << "Run-time error '481':\n\nInvalid picture: x.gif";
    QTest::newRow("file not found") << int(err::FileNotFound) << "File not found: /nowhere/Database.mdb"
                                    << "Run-time error '53':\n\nFile not found: /nowhere/Database.mdb";
    QTest::newRow("any other exception") << 0 << "out of tea"
                                         << "Run-time error '51':\n\nInternal error: out of tea";
}

void TestForms::errorInAHandlerIsReportedOnce() {
    QFETCH(int, number);
    QFETCH(QString, text);
    QFETCH(QString, prompt);
    EngineRecorder recorder;
    bool ranAfterEnd = false;
    recorder.engine.guard([&] {
        if (number == 0)
            throw std::runtime_error(text.toStdString());
        throw RuntimeError(number, text);
    });
    // Once a fatal end has been recorded, guard no longer runs the work it is given, so an error
    // is reported only once.
    recorder.engine.guard([&] { ranAfterEnd = true; });
    QCOMPARE(recorder.boxes.size(), 1);
    QCOMPARE(recorder.boxes[0].prompt, prompt);
    QCOMPARE(recorder.boxes[0].buttons, MsgOkOnly);
    QCOMPARE(recorder.boxes[0].title, QStringLiteral("Quendral"));
    QCOMPARE(recorder.fatalEnds, QList<int>{EXIT_FAILURE});
    QVERIFY(!ranAfterEnd);
    QVERIFY(recorder.normalEnds.isEmpty());
}

void TestForms::programEndsWhenNoFormIsLoaded() {
    EngineRecorder recorder;
    TestForm first(recorder.engine), second(recorder.engine, QStringLiteral("frmSecond"));
    first.Show();
    second.Show();
    // With the second form still loaded the program goes on; it ends only when no form is loaded.
    first.Unload();
    QVERIFY(!recorder.programEnded());
    second.Unload();
    // The last unload ends the program normally with EXIT_SUCCESS, exactly once and without a
    // fatal end.
    QCOMPARE(recorder.normalEnds, QList<int>{EXIT_SUCCESS});
    QVERIFY(recorder.fatalEnds.isEmpty());
}

void TestForms::closeCommandUnloadsUnlessDisabled() {
    EngineRecorder recorder;
    TestForm form(recorder.engine);
    form.Show();
    // A disabled form ignores the window's close command: Form_Unload isn't even called, so
    // unloads stays 0.
    form.setEnabled(false);
    form.window()->close();
    QVERIFY(form.isLoaded());
    QCOMPARE(form.unloads, 0);
    form.setEnabled(true);
    // Once enabled, closing the window goes through Form_Unload just as Unload does.
    form.window()->close();
    QVERIFY(!form.isLoaded());
    QCOMPARE(form.unloads, 1);
}

void TestForms::aDestroyedFormHearsNothingFromItsWindow() {
    // As at the program's end with a dialog open: the form goes while its window is loaded, a field of
    // it in the middle of an edit. The window, going after the form's own part, takes the focus from
    // the field, which ends the edit; no handler of the form may run by then.
    EngineRecorder recorder;
    FieldForm::Counters counters;
    auto form = std::make_unique<FieldForm>(recorder.engine, counters);
    form->Show();
    // The window must be active before the field can take the focus; otherwise the edit never
    // starts and the test proves nothing.
    QApplication::setActiveWindow(form->window());
    QVERIFY(QTest::qWaitForWindowActive(form->window()));
    form->field->setFocus();
    form->field->setText(QStringLiteral("typed"));
    QVERIFY(form->field->hasFocus());
    // Destroys the form; anything that arrives once its destructor has set formGone is counted as
    // a late call.
    form.reset();
    QVERIFY(counters.formGone);
    QCOMPARE(counters.lateCalls, 0);
}

void TestForms::enterAndEscapeReachTheButtons() {
    EngineRecorder recorder;
    TestForm form(recorder.engine);
    form.Show();
    QApplication::setActiveWindow(form.window());
    form.other->setFocus();
    // Escape clicks the cancel button, ok, even while other has the focus.
    QTest::keyClick(form.other, Qt::Key_Escape);
    QCOMPARE(form.okClicks, 1);
    // Return on a focused button clicks that button, not the default, so other counts the click
    // here.
    QTest::keyClick(form.other, Qt::Key_Return);
    QCOMPARE(form.otherClicks, 1);
    form.ok->setFocus();
    // Keypad Enter is sent with the keypad modifier, as a real keypad sends it, and it clicks ok
    // like Return does.
    QTest::keyClick(form.ok, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(form.okClicks, 2);
    form.Unload();
}

void TestForms::loadPicture_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("error");
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray jpeg;
    QBuffer jpegBuffer(&jpeg);
    // An 8×6 solid-red JPEG encoded in memory; the rows below give it a .gif file name and cut it
    // short.
    image.save(&jpegBuffer, "JPEG");
    // The loader reads the picture by its content, not by its extension, so JPEG bytes in a .gif
    // file load.
    QTest::newRow("JPEG bytes under a .gif name") << jpeg << 0;
    QTest::newRow("an HTML error page") << QByteArray("<html><body>404</body></html>") << err::InvalidPicture;
    QTest::newRow("empty file") << QByteArray() << err::InvalidPicture;
    // Only the first 40 bytes are kept, too few to decode, so the load fails as an invalid
    // picture.
    QTest::newRow("truncated JPEG") << jpeg.left(40) << err::InvalidPicture;
}

void TestForms::loadPicture() {
    QFETCH(QByteArray, content);
    QFETCH(int, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture1.gif"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    try {
        // The 8×6 picture fits within the 100×100 bound and is expected back at its own size.
        const QImage picture = LoadPicture(path, QSize(100, 100));
        // Reached only if loading succeeded, so a row that expects an error fails here rather than
        // passing silently.
        QCOMPARE(error, 0);
        QCOMPARE(picture.size(), QSize(8, 6));
    } catch (const RuntimeError& e) {
        QCOMPARE(e.number(), error);
        // The error text names the file, so the report shows which picture was bad.
        QVERIFY(e.text().contains(path));
    }
    try {
        // A path that doesn't exist gives FileNotFound rather than InvalidPicture.
        LoadPicture(dir.filePath(QStringLiteral("missing.gif")), QSize(100, 100));
        QFAIL("a missing file loaded");
    } catch (const RuntimeError& e) {
        QCOMPARE(e.number(), err::FileNotFound);
    }
}

void TestForms::clickablePictureShowsFocusOnAnyPicture_data() {
    QTest::addColumn<QColor>("colour");
    QTest::newRow("black") << QColor(Qt::black);
    QTest::newRow("white") << QColor(Qt::white);
    QTest::newRow("mid grey") << QColor(128, 128, 128);
    QTest::newRow("red") << QColor(200, 0, 0);
    QTest::newRow("navy") << QColor(0, 0, 128);
    QTest::newRow("yellow") << QColor(255, 230, 0);
}

void TestForms::clickablePictureShowsFocusOnAnyPicture() {
    QFETCH(QColor, colour);
    QWidget window;
    PictureControl* picture = createPicture(&window, {"imgTest", {0, 0, 2415, 1815}, true, true});
    // A second focusable widget, so the picture can lose the focus and be grabbed without a focus
    // frame.
    auto* elsewhere = new QPushButton(&window);
    QImage solid(picture->size(), QImage::Format_RGB32);
    // The picture fills the whole control in one colour, so any pixel that differs from it belongs
    // to the frame.
    solid.fill(colour);
    picture->setPicture(solid);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    elsewhere->setFocus();
    const QImage unfocused = picture->grab().toImage();
    picture->setFocus();
    QVERIFY(picture->hasFocus());
    const QImage focused = picture->grab().toImage();

    // On each side, inside the one-pixel border, some band of the frame stands out from the picture
    // at least 3:1; without the focus the picture is all there is.
    const int w = focused.width(), h = focused.height();
    // Each function maps a depth to a point that far in from one edge, at the middle of that side:
    // left, right, top, bottom.
    const std::function<QPoint(int)> sides[] = {
        [&](int d) { return QPoint(d, h / 2); }, [&](int d) { return QPoint(w - 1 - d, h / 2); },
        [&](int d) { return QPoint(w / 2, d); }, [&](int d) { return QPoint(w / 2, h - 1 - d); }};
    for (const auto& at : sides) {
        double withFocus = 1, without = 1;
        // Depth 0 is the one-pixel border and is skipped; depths 1 to 5 are where the focus frame
        // must show.
        for (int depth = 1; depth <= 5; ++depth) {
            withFocus = std::max(withFocus, contrast(focused.pixelColor(at(depth)), colour));
            without = std::max(without, contrast(unfocused.pixelColor(at(depth)), colour));
        }
        QVERIFY2(withFocus >= 3, qPrintable(QString::number(withFocus)));
        // Below 1.1 means that without the focus these pixels are the picture's own colour, or all
        // but.
        QVERIFY2(without < 1.1, qPrintable(QString::number(without)));
    }
}

void TestForms::onlyAClickablePictureIsPressed_data() {
    QTest::addColumn<bool>("clickable");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("presses");
    // Space, Return and keypad Enter with no modifier press a clickable picture once each.
    QTest::newRow("clickable, Space") << true << int(Qt::Key_Space) << int(Qt::NoModifier) << 1;
    QTest::newRow("clickable, Enter") << true << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
    QTest::newRow("clickable, keypad Enter") << true << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
    // With Ctrl or Alt held the same keys are left alone, so they can serve as shortcuts
    // elsewhere.
    QTest::newRow("clickable, Ctrl+Space") << true << int(Qt::Key_Space) << int(Qt::ControlModifier) << 0;
    QTest::newRow("clickable, Alt+Enter") << true << int(Qt::Key_Return) << int(Qt::AltModifier) << 0;
    QTest::newRow("clickable, another key") << true << int(Qt::Key_A) << int(Qt::NoModifier) << 0;
    QTest::newRow("plain picture, Space") << false << int(Qt::Key_Space) << int(Qt::NoModifier) << 0;
    QTest::newRow("plain picture, Enter") << false << int(Qt::Key_Return) << int(Qt::NoModifier) << 0;
}

void TestForms::onlyAClickablePictureIsPressed() {
    QFETCH(bool, clickable);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, presses);
    QWidget window;
    // The last field of the description decides whether the picture is clickable.
    PictureControl* picture = createPicture(&window, {"imgTest", {0, 0, 2415, 1815}, true, clickable});
    int pressed = 0;
    QObject::connect(picture, &PictureControl::clicked, [&] { ++pressed; });
    QTest::keyClick(picture, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(pressed, presses);

    // To a screen reader a clickable picture is a button with a press action, another an image.
    QCOMPARE(picture->focusPolicy(), clickable ? Qt::StrongFocus : Qt::NoFocus);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(picture);
    QCOMPARE(accessible->role(), clickable ? QAccessible::Button : QAccessible::Graphic);
    QCOMPARE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()),
             clickable);
    // Called on a plain picture too, where the press does nothing and the count stays as it was.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(pressed, presses + (clickable ? 1 : 0));
    QTest::mouseClick(picture, Qt::LeftButton);
    // A left click presses a clickable picture once more, making two presses on top of the key's.
    QCOMPARE(pressed, presses + (clickable ? 2 : 0));
}

void TestForms::ageMarkReadsOnAnyPicture_data() {
    QTest::addColumn<Twips>("control");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<bool>("darkPalette");
    // Three lengths of mark, from a time alone to a sentence long enough to need eliding on the
    // smaller controls.
    const QString time = QStringLiteral("14:02"), day = QStringLiteral("11 Dec 14:02");
    const QString longest = QStringLiteral("unchanged since 11 Dec 2025 14:02");
    QTest::newRow("thumbnail, white picture") << kThumbnail << "white" << time << 1.0 << false;
    QTest::newRow("thumbnail, black picture") << kThumbnail << "black" << day << 1.0 << false;
    QTest::newRow("thumbnail, busy picture") << kThumbnail << "busy" << day << 1.0 << false;
    QTest::newRow("thumbnail, too long a mark is elided") << kThumbnail << "white" << longest << 1.0 << false;
    QTest::newRow("enlarged view, busy picture") << kEnlarged << "busy" << longest << 1.0 << false;
    QTest::newRow("banner, white picture") << kBanner << "white" << day << 1.0 << false;
    QTest::newRow("banner, too long a mark is elided") << kBanner << "busy" << longest << 1.0 << false;
    // Tests that the mark picks readable colours of its own instead of taking them from the
    // palette.
    QTest::newRow("dark texts on dark in every palette role") << kThumbnail << "busy" << day << 1.0 << true;
    QTest::newRow("twice the pixel density") << kThumbnail << "white" << day << 2.0 << false;
    // A fractional ratio checks that the box still has sharp edges when its pixels don't line up
    // with whole logical pixels.
    QTest::newRow("one and a half times the pixel density") << kBanner << "black" << longest << 1.5 << false;
    QTest::newRow("one and a quarter times the pixel density")
        << kEnlarged << "white" << day << 1.25 << false;
}

void TestForms::ageMarkReadsOnAnyPicture() {
    QFETCH(Twips, control);
    QFETCH(QString, picture);
    QFETCH(QString, mark);
    QFETCH(qreal, ratio);
    QFETCH(bool, darkPalette);
    QWidget window;
    PictureControl* shown = createPicture(&window, {"imgTest", control, true, true});
    if (darkPalette)
        shown->setPalette(darkOnDarkPalette());
    // shownSize gives the size the picture fills, so the test picture covers all of it without
    // scaling.
    shown->setPicture(testPicture(picture, shown->shownSize()));
    const QImage plain = rendered(shown, ratio);
    shown->setAgeMark(mark);
    // The mark can also be read as the ageMark property, with exactly the text that was set.
    QCOMPARE(shown->property("ageMark").toString(), mark);
    const QImage marked = rendered(shown, ratio);

    // A box in the top-right corner, inside the frame and no taller than a sixth of the control.
    const QRect box = changedRegion(plain, marked);
    const QString where = QStringLiteral("box (%1, %2) %3x%4 on %5x%6")
                              .arg(box.x())
                              .arg(box.y())
                              .arg(box.width())
                              .arg(box.height())
                              .arg(marked.width())
                              .arg(marked.height());
    QVERIFY2(!box.isEmpty(), "nothing drawn");
    // The frame is one logical pixel, so at ratio 1.25 it spans ceil(1.25) = 2 device pixels,
    // which the box must stay clear of.
    const int frame = int(std::ceil(ratio));
    QVERIFY2(box.left() >= frame && box.top() >= frame && box.right() < marked.width() - frame,
             qPrintable(where));
    // At ratio 2 the box must start within 12 pixels of the top and end within 14 pixels of the
    // right edge.
    QVERIFY2(box.top() <= 6 * ratio && box.right() >= marked.width() - 7 * ratio, qPrintable(where));
    // At ratio 1 on a 121-pixel-high thumbnail the box may be at most 20 pixels high.
    QVERIFY2(box.height() * 6 <= marked.height(), qPrintable(where));

    // Opaque, with its text inside it reading at 4.5:1 at least, whatever the picture and palette.
    const Lettering lettering = readLettering(marked, box);
    QVERIFY2(lettering.ratio >= 4.5, qPrintable(QStringLiteral("text %1 on %2: %3:1")
                                                    .arg(lettering.text.name(), lettering.box.name())
                                                    .arg(lettering.ratio, 0, 'f', 2)));
    // Sharp edges in the box colour mean the box is opaque and the lettering stays inside it.
    QVERIFY2(edgesAre(marked, box, lettering.box), qPrintable(where + QStringLiteral(" has ragged edges")));

    // Only painted: a screen reader hears the age in the picture's description, set by its owner.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(shown);
    // No child and no description: the mark adds nothing for a screen reader.
    QCOMPARE(accessible->childCount(), 0);
    QVERIFY(accessible->text(QAccessible::Description).isEmpty());
}

void TestForms::ageMarkFollowsTheDesignScale_data() {
    QTest::addColumn<Twips>("control");
    QTest::addColumn<double>("scale");
    QTest::newRow("thumbnail, one and a half times") << kThumbnail << 1.5;
    QTest::newRow("thumbnail, twice") << kThumbnail << 2.0;
    QTest::newRow("enlarged view, twice") << kEnlarged << 2.0;
    // A scale below 1 checks that the lettering shrinks as well as grows.
    QTest::newRow("banner, four fifths") << kBanner << 0.8;
}

void TestForms::ageMarkFollowsTheDesignScale() {
    QFETCH(Twips, control);
    QFETCH(double, scale);
    // The mark's box on a control of the design made at a scale: its lettering, and with it the box,
    // grows and shrinks with the rest of the design.
    const auto markedBox = [&control](double at) {
        // The scale is set only while inForce lives, so the window and control built inside the
        // lambda are made at that scale.
        const DesignScaleScope inForce(at);
        QWidget window;
        PictureControl* shown = createPicture(&window, {"imgTest", control, true, true});
        shown->setPicture(testPicture(QStringLiteral("busy"), shown->shownSize()));
        const QImage plain = rendered(shown, 1);
        shown->setAgeMark(QStringLiteral("11 Dec 14:02"));
        // Each call builds its own window, so the two boxes come from separate controls and don't
        // affect each other.
        return changedRegion(plain, rendered(shown, 1));
    };
    const QRect designed = markedBox(1), scaled = markedBox(scale);
    const QString sizes = QStringLiteral("%1x%2 became %3x%4")
                              .arg(designed.width())
                              .arg(designed.height())
                              .arg(scaled.width())
                              .arg(scaled.height());
    // Allows 15% for rounding: a 14-pixel-high box at scale 2 must come out between 23.8 and 32.2
    // pixels.
    QVERIFY2(std::abs(scaled.height() - designed.height() * scale) <= 0.15 * designed.height() * scale,
             qPrintable(sizes));
    QVERIFY2(std::abs(scaled.width() - designed.width() * scale) <= 0.15 * designed.width() * scale,
             qPrintable(sizes));
}

void TestForms::ageMarkStaysOverNewPicturesUntilCleared() {
    QWidget window;
    // Not clickable, so no focus frame is drawn and the grabs differ only in picture and mark.
    PictureControl* shown = createPicture(&window, {"imgTest", kThumbnail, true, false});
    const QImage white = testPicture(QStringLiteral("white"), shown->shownSize());
    const QImage busy = testPicture(QStringLiteral("busy"), shown->shownSize());
    shown->setPicture(white);
    const QImage plainWhite = shown->grab().toImage();
    const QRect inside = shown->contentsRect();
    // Inside its frame the control shows the white picture pixel for pixel, unscaled.
    QCOMPARE(changedRegion(plainWhite.copy(inside), white), QRect());
    shown->setPicture(busy);
    const QImage plainBusy = shown->grab().toImage();

    shown->setAgeMark(QStringLiteral("14:02"));
    const QRect onBusy = changedRegion(plainBusy, shown->grab().toImage());
    QVERIFY(!onBusy.isEmpty());
    // Setting a new picture keeps the mark; it is drawn again in the same place over the new
    // picture.
    shown->setPicture(white);
    QCOMPARE(shown->ageMark(), QStringLiteral("14:02"));
    // The mark's box over white covers exactly the region it covered over the busy picture.
    QCOMPARE(changedRegion(plainWhite, shown->grab().toImage()), onBusy);

    shown->setAgeMark(QString());
    QCOMPARE(shown->grab().toImage(), plainWhite);
    // An empty string clears the mark just as a null one does, leaving the picture exactly as it
    // was before any mark.
    shown->setAgeMark(QStringLiteral(""));
    QCOMPARE(shown->grab().toImage(), plainWhite);
}

void TestForms::sameAgeMarkAgainPaintsNothing() {
    QWidget window;
    window.resize(200, 150);
    PictureControl* shown = createPicture(&window, {"imgTest", kThumbnail, true, false});
    shown->setPicture(testPicture(QStringLiteral("busy"), shown->shownSize()));
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Installed only after the window is showing, so the first show's paints aren't counted.
    PaintWatch watch(shown);
    shown->setAgeMark(QStringLiteral("14:02"));
    // Repainting is posted, not immediate, so QTRY_VERIFY waits for it.
    QTRY_VERIFY(watch.painted);

    watch.painted = false;
    shown->setAgeMark(QStringLiteral("14:02"));
    // Gives any posted repaint 50 milliseconds to arrive; setting the same text again must not
    // request one.
    QTest::qWait(50);
    QVERIFY(!watch.painted);

    shown->setAgeMark(QStringLiteral("14:03"));
    QTRY_VERIFY(watch.painted);
}

void TestForms::mousePointer() {
    Screen::setMousePointer(PointerHourglass);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Setting the same pointer again must not stack a second override.
    Screen::setMousePointer(PointerHourglass);
    // From one busy pointer to the other, and back to none: one override at a time.
    Screen::setMousePointer(PointerArrowHourglass);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    Screen::setMousePointer(PointerDefault);
    // PointerDefault removes the override altogether rather than setting an arrow.
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(Screen::MousePointer(), PointerDefault);
}

void TestForms::runShowsTheStartupFormUntilTheSessionAsksToEnd() {
#ifndef Q_OS_UNIX
    QSKIP("the session asks with a signal only where the system has signals");
#endif
    EngineRecorder boxes;
    LoopEnd end;
    // The recorder only collects message boxes here; LoopEnd makes the program's end leave the
    // real event loop.
    Engine engine(boxes, end);
    TestForm form(engine);
    bool shownInTheLoop = false;
    // A zero timeout fires only once run has entered its event loop, after the form has been
    // shown.
    QTimer::singleShot(0, &form, [&] {
        shownInTheLoop = form.isLoaded() && form.window()->isVisible();
        // SIGTERM stands for the session asking the program to end; the test expects a normal end
        // with EXIT_SUCCESS and no message box.
        std::raise(SIGTERM);
    });
    RunTimeLimit limit;
    // The loop exits with the status LoopEnd was given; status 99 would mean the ten-second limit
    // ended it.
    QCOMPARE(engine.run(form), EXIT_SUCCESS);
    QVERIFY(shownInTheLoop);
    QCOMPARE(end.normalEnds, QList<int>{EXIT_SUCCESS});
    QVERIFY(boxes.boxes.isEmpty());
}

void TestForms::sessionEndDuringTheStartEndsTheProgramAfterIt() {
#ifndef Q_OS_UNIX
    QSKIP("the session asks with a signal only where the system has signals");
#endif
    EngineRecorder boxes;
    LoopEnd end;
    Engine engine(boxes, end);
    TestForm form(engine);
    // As a start that pumps events while it waits for its downloads.
    form.duringLoad = [] {
        // Raised while Form_Load is still running; processEvents then lets the request be handled
        // in the middle of the load.
        std::raise(SIGTERM);
        QCoreApplication::processEvents();
    };
    RunTimeLimit limit;
    // Run still returns EXIT_SUCCESS, and the end is recorded once.
    QCOMPARE(engine.run(form), EXIT_SUCCESS);
    QCOMPARE(end.normalEnds, QList<int>{EXIT_SUCCESS});
    // The form was loaded only once; the end did not make the start run again.
    QCOMPARE(form.loads, 1);
    QVERIFY(boxes.boxes.isEmpty());
}

// Uses QTEST_MAIN rather than the GUI-less variant because the tests create widgets, which need a
// QApplication.
QTEST_MAIN(TestForms)
#include "tst_forms.moc"
