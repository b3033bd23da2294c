// The three windows under a dark desktop palette: every text, in the design's fixed colours or in the
// palette's, read from the pixels of a grab at a contrast of 3:1 at least; the design's colours kept;
// the desktop's palette kept where it reads, and followed when it changes; message boxes alike. The
// control with the keyboard focus shows it at 3:1 under the desktop's palette and the light one alike.
#include "fakeservices.h"
#include "programfoldercopy.h"

#include "app/frmmain.h"
#include "platform/forms/formpalette.h"
#include "platform/forms/messagebox.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// qt6ct's "darker" colour scheme, its colours in the order of QPalette::ColorRole; the inactive
// colours are the active ones.
const char* const kDarkerActive =
    "#ffffffff, #ff424245, #ff979797, #ff5e5c5b, #ff302f2e, #ff4a4947, #ffffffff, #ffffffff, #ffffffff, "
    "#ff3d3d3d, #ff222020, #ffe7e4e0, #ff12608a, #fff9f9f9, #ff0986d3, #ffa70b06, #ff5c5b5a, #ffffffff, "
    "#ff3f3f36, #ffffffff, #80ffffff";
const char* const kDarkerDisabled =
    "#ff808080, #ff424245, #ff979797, #ff5e5c5b, #ff302f2e, #ff4a4947, #ff808080, #ffffffff, #ff808080, "
    "#ff3d3d3d, #ff222020, #ffe7e4e0, #ff12608a, #ff808080, #ff0986d3, #ffa70b06, #ff5c5b5a, #ffffffff, "
    "#ff3f3f36, #ffffffff, #80ffffff";

// Gives the i-th name of the list, split at each comma and space, to the ColorRole numbered i, so
// the string must follow the enum's order; a list shorter than the enum leaves the later roles of
// that group as they were.
void setGroup(QPalette& palette, QPalette::ColorGroup group, const char* colours) {
    const QStringList names = QString::fromLatin1(colours).split(QStringLiteral(", "));
    for (int role = 0; role < names.size(); ++role)
        palette.setColor(group, QPalette::ColorRole(role), QColor::fromString(names[role]));
}

// Starts from a default QPalette and overwrites all three groups, Inactive with the active string,
// so a window that loses activation keeps the same colours; the Disabled group alone takes
// kDarkerDisabled.
QPalette darkerPalette() {
    QPalette palette;
    setGroup(palette, QPalette::Active, kDarkerActive);
    setGroup(palette, QPalette::Inactive, kDarkerActive);
    setGroup(palette, QPalette::Disabled, kDarkerDisabled);
    return palette;
}

// A palette of one background and one text colour for everything, with a highlight of its own.
QPalette plainPalette(const QColor& background, const QColor& text, const QColor& highlight) {
    // QPalette's nine-colour constructor takes window text, button, light, dark, mid, text, bright
    // text, base and window in that order. So button, base and window all get the background, the
    // three shades are derived from it, and every text role gets the text colour.
    QPalette palette(text, background, background.lighter(), background.darker(), background.darker(120),
                     text, text, background, background);
    // Alternating rows stay the one background too, so no second surface colour enters a check.
    palette.setColor(QPalette::AlternateBase, background);
    palette.setColor(QPalette::Highlight, highlight);
    // Selected text is drawn in the background colour, so a selection reads only if the highlight
    // stands well apart from the background.
    palette.setColor(QPalette::HighlightedText, background);
    return palette;
}

// Relative luminance and contrast ratio as WCAG 2 defines them.
double luminance(const QColor& colour) {
    // Linearises one 0–255 channel: values up to 0.04045 of full scale are divided by 12.92, the
    // rest follow the 2.4 power curve. For 128, c is 0.502 and the result about 0.216.
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // Weighted sum of the linear channels, from 0 for black to 1 for white; green (0,128,0) gives
    // 0.7152 × 0.216 ≈ 0.154.
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter luminance always goes on top, so the order of the arguments does not matter. The
    // ratio runs from 1 for equal colours to 21 for black and white (1.05 / 0.05); green (0,128,0)
    // on white gives 1.05 / 0.204 ≈ 5.14.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A text as a grab shows it: the background is the commonest colour of its region, the text's colour
// the pixel of the highest contrast to that background.
struct Reading {
    QColor text;
    QColor background;
    double ratio = 0;
};

// Counts each distinct colour of the region, clipped to the image, then picks the background and
// the text from those counts.
Reading read(const QImage& image, const QRect& region) {
    QHash<QRgb, int> counts;
    const QRect area = region.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    Reading reading;
    int most = 0;
    // With a strict comparison, a tie keeps the colour met first in the hash's order. If the
    // region misses the image entirely, counts stays empty, the background stays an invalid QColor
    // and the ratio stays 0, so each 3:1 check fails rather than passes.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            reading.background = QColor::fromRgb(it.key());
        }
    }
    // Every colour is weighed against the background, which is itself among them, so a region of
    // one colour gives a ratio of 1 with the text equal to the background.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrast(QColor::fromRgb(it.key()), reading.background);
        if (ratio > reading.ratio) {
            reading.ratio = ratio;
            reading.text = QColor::fromRgb(it.key());
        }
    }
    return reading;
}

// Builds the message for a failed check, e.g. "text #000000 on #ffffff: 21.00:1".
QString describe(const Reading& reading) {
    return QStringLiteral("text %1 on %2: %3:1")
        .arg(reading.text.name(), reading.background.name())
        .arg(reading.ratio, 0, 'f', 2);
}

// Allows up to 8 on each channel for antialiasing and rounding in the grab: a text drawn in navy
// (0,0,128) matches a pixel of (4,2,132) but not one of (0,0,140).
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

// The region of widget inside the grab of top.
QRect regionIn(const QWidget* top, const QWidget* widget, int inset = 0) {
    // mapTo gives the widget's top-left in top's coordinates. A positive inset shrinks each side,
    // so a 100x30 widget at inset 4 gives a 92x22 region.
    return QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()).adjusted(inset, inset, -inset, -inset);
}

// How much of each side of a control's region in a grab carries a focus mark: a band whose outermost
// pixel stands out at 3:1 from the pixel just outside the control and whose second pixel stands out at
// 3:1 from the pixel just inside the band. Counted over the middle three fifths of each side, away
// from rounded corners; the share of marked places on each of the four sides. A line of the control's
// own that meets the band from inside (the date picker's separator) takes a place or two.
QList<double> markedSides(const QImage& image, const QRect& region) {
    // One side of the region, walked from its start along its length, checking the pixels inward.
    struct Side {
        QPoint start; // the outermost pixel of the middle of the side
        QPoint along; // one step along the side
        QPoint in;    // one step into the control
        int length;
    };
    // For a 100x40 region the top side starts 20 pixels in and runs 60 pixels; the left side
    // starts 8 pixels down and runs 24.
    const int w = region.width(), h = region.height();
    // QRect's bottom and right are the last row and column inside the rectangle, so every start
    // lies on the control's own outermost pixels, and edge - in lies one pixel outside it.
    const Side sides[] = {
        {region.topLeft() + QPoint(w / 5, 0), {1, 0}, {0, 1}, w * 3 / 5},
        {region.bottomLeft() + QPoint(w / 5, 0), {1, 0}, {0, -1}, w * 3 / 5},
        {region.topLeft() + QPoint(0, h / 5), {0, 1}, {1, 0}, h * 3 / 5},
        {region.topRight() + QPoint(0, h / 5), {0, 1}, {-1, 0}, h * 3 / 5},
    };
    const auto at = [&image](QPoint p) { return image.pixelColor(p); };
    QList<double> shares;
    for (const Side& side : sides) {
        int marked = 0;
        for (int i = 0; i < side.length; ++i) {
            const QPoint edge = side.start + side.along * i;
            // Counts a place only when both steps stand out: the outer pixel against the outside,
            // and the next pixel in against the one beyond it. One line of colour alone passes the
            // first test but not the second unless the control's face behind it differs too.
            if (contrast(at(edge), at(edge - side.in)) >= 3.0 &&
                contrast(at(edge + side.in), at(edge + side.in * 2)) >= 3.0)
                ++marked;
        }
        // The share of places marked on the side. For example, 57 of 60 gives 0.95, the least that
        // the focus checks accept.
        shares << double(marked) / side.length;
    }
    return shares;
}

// Gives four shares to two decimals in the order of sides[] in markedSides: top, bottom, left,
// right.
QString describe(const QList<double>& shares) {
    QStringList sides;
    for (double share : shares)
        sides << QString::number(share, 'f', 2);
    return QStringLiteral("marked share of top, bottom, left, right: ") + sides.join(QStringLiteral(", "));
}

} // namespace

class TestPalette : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void contrastOfTwoColours_data();
    void contrastOfTwoColours();
    void whichPalettesRead_data();
    void whichPalettesRead();
    void textsReadOnADarkDesktop_data();
    void textsReadOnADarkDesktop();
    void menusReadOnADarkDesktop_data();
    void menusReadOnADarkDesktop();
    void datePickerReadsOnADarkDesktop_data();
    void datePickerReadsOnADarkDesktop();
    void desktopPaletteKeptWhereItReads();
    void desktopPaletteFollowedWhenItChanges();
    void messageBoxTakesTheWindowsPalette_data();
    void messageBoxTakesTheWindowsPalette();
    void focusIsShownUnderEitherPalette_data();
    void focusIsShownUnderEitherPalette();

private:
    QWidget* openWindow(const QString& name);

    // The application palette as it stands once Fusion is set. Rows of the data functions use it
    // as the light desktop, and cleanup restores it after every test, so a palette set by one test
    // does not reach the next.
    QPalette m_defaultPalette;
    // Made afresh in init for each test and released in cleanup.
    std::unique_ptr<ProgramFolderCopy> m_folder;
    std::unique_ptr<FakeServices> m_services;
    // Made by openWindow; released first in cleanup, ahead of the services and folder it was built
    // from.
    std::unique_ptr<app::frmMain> m_form;
};

// Every grab in this test is drawn by Fusion, so the pixel checks do not depend on the platform's
// own style.
void TestPalette::initTestCase() {
    QApplication::setStyle(QStringLiteral("Fusion"));
    m_defaultPalette = QApplication::palette();
}

void TestPalette::init() {
    m_folder = std::make_unique<ProgramFolderCopy>();
    m_services = std::make_unique<FakeServices>();
    // The fake clock's moment is the date that datePickerReadsOnADarkDesktop expects the picker to
    // hold; its row and column arithmetic rests on that month.
    m_services->clock.set(QDateTime(QDate(2026, 7, 1), QTime(9, 0)));
}

void TestPalette::cleanup() {
    // The form goes first and its deferred deletions are delivered at once, so no window of this
    // test is still alive, or listed among the top-level widgets, when the next test opens its
    // own.
    m_form.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_services.reset();
    m_folder.reset();
    // Restores the application palette after the test has changed it.
    QApplication::setPalette(m_defaultPalette);
}

// Opens the main window and, from its menu, the window named, and gives that window.
QWidget* TestPalette::openWindow(const QString& name) {
    // A new frmMain is made for each call, from the fake services pointed at this test's copy of
    // the program folder.
    m_form = std::make_unique<app::frmMain>(m_services->in(m_folder->path()));
    m_services->recorder.engine.guard([this] { m_form->Show(); });
    // "frmMain" triggers no action; the loop below then finds the main window itself.
    if (name == QLatin1String("frmAbout"))
        m_form->control<QAction>("mnuAbout")->trigger();
    else if (name == QLatin1String("frmNextVacation"))
        m_form->control<QAction>("mnuNextVacation")->trigger();
    else if (name == QLatin1String("frmCameras"))
        m_form->control<QAction>("mnuCameras")->trigger();
    // Returns the first visible top-level widget of that object name, or nullptr when none is
    // open; each caller checks for null with QVERIFY.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == name && window->isVisible())
            return window;
    }
    return nullptr;
}

void TestPalette::contrastOfTwoColours_data() {
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    // Black on white is the largest ratio, 1.05 / 0.05 = 21.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("the same colour") << QColor(0, 128, 0) << QColor(0, 128, 0) << 1.0;
    // White comes first here, so the row also checks that the order of the two colours does not
    // matter.
    QTest::newRow("green on white, either way round") << QColor(Qt::white) << QColor(0, 128, 0) << 5.14;
    QTest::newRow("navy on the darker scheme's window")
        << QColor(0, 0, 128) << QColor(0x22, 0x20, 0x20) << 1.01;
}

void TestPalette::contrastOfTwoColours() {
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // The 0.01 tolerance matches the two decimals of the expected ratios; the failure message
    // gives the ratio computed.
    QVERIFY2(std::abs(platform::contrastRatio(a, b) - ratio) < 0.01,
             qPrintable(QString::number(platform::contrastRatio(a, b))));
}

void TestPalette::whichPalettesRead_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("reads");
    // Only the first two rows read; each row after them breaks one condition, such as a dark
    // window, a dark base, a pale highlight or an inactive text.
    QTest::newRow("the default light palette") << m_defaultPalette << true;
    QTest::newRow("black on white") << plainPalette(Qt::white, Qt::black, QColor(0, 0, 160)) << true;
    QTest::newRow("qt6ct darker") << darkerPalette() << false;
    QTest::newRow("white on black") << plainPalette(Qt::black, Qt::white, QColor(0, 160, 255)) << false;
    // Black reads on mid grey, the design's green does not (2.8:1).
    QTest::newRow("black on mid grey")
        << plainPalette(QColor(192, 192, 192), Qt::black, QColor(0, 0, 128)) << false;
    QPalette darkBase = plainPalette(Qt::white, Qt::black, QColor(0, 0, 160));
    darkBase.setColor(QPalette::Base, QColor(0x3d, 0x3d, 0x3d));
    darkBase.setColor(QPalette::AlternateBase, QColor(0x3d, 0x3d, 0x3d));
    darkBase.setColor(QPalette::Text, Qt::white);
    QTest::newRow("light window, dark base: red weekends do not read") << darkBase << false;
    QPalette paleHighlight = plainPalette(Qt::white, Qt::black, QColor(200, 220, 255));
    paleHighlight.setColor(QPalette::HighlightedText, Qt::white);
    QTest::newRow("white on a pale highlight") << paleHighlight << false;
    // Changes only the Inactive WindowText, so the row passes only if readsInFixedColours looks at
    // the inactive group as well as the active one.
    QPalette greyInactive = m_defaultPalette;
    greyInactive.setColor(QPalette::Inactive, QPalette::WindowText, QColor(200, 200, 200));
    QTest::newRow("pale texts in inactive windows") << greyInactive << false;
}

void TestPalette::whichPalettesRead() {
    QFETCH(QPalette, palette);
    QFETCH(bool, reads);
    QCOMPARE(platform::readsInFixedColours(palette), reads);
}

void TestPalette::textsReadOnADarkDesktop_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    // An invalid colour means that only the 3:1 contrast is checked; a valid one must also match
    // the text that the grab shows.
    QTest::addColumn<QColor>("colour"); // invalid: the palette's
    const QColor navy(0, 0, 128), darkRed(128, 0, 0), green(0, 128, 0), blue(0, 0, 192), black(0, 0, 0), none;
    const QString main = QStringLiteral("frmMain");
    QTest::newRow("main title, navy") << main << "lblTitle" << navy;
    QTest::newRow("main instructions") << main << "lblInstructions" << none;
    QTest::newRow("main camera heading, dark red") << main << "lblCameraOne" << darkRed;
    QTest::newRow("main camera place") << main << "lblMGM" << none;
    QTest::newRow("main enlarged camera's place") << main << "lblMainPicture" << none;
    QTest::newRow("main weather heading") << main << "lblWeather" << none;
    QTest::newRow("main vacation heading, dark red") << main << "lblVacation" << darkRed;
    QTest::newRow("main vacation date, green") << main << "lblNextVacation" << green;
    QTest::newRow("main days, blue") << main << "lblDays" << blue;
    QTest::newRow("main minutes, blue") << main << "lblMinutes" << blue;
    QTest::newRow("main days caption") << main << "lblDays2" << none;
    QTest::newRow("main Refresh") << main << "cmdRefresh" << none;
    QTest::newRow("main Close") << main << "cmdClose" << none;
    const QString about = QStringLiteral("frmAbout");
    QTest::newRow("about title, black") << about << "lblTitle" << black;
    QTest::newRow("about version") << about << "lblVersion" << none;
    QTest::newRow("about description, black") << about << "lblDescription" << black;
    QTest::newRow("about OK") << about << "cmdOK" << none;
    QTest::newRow("about System Info") << about << "cmdSysInfo" << none;
    const QString dialog = QStringLiteral("frmNextVacation");
    QTest::newRow("dialog label") << dialog << "Label1" << none;
    QTest::newRow("dialog Save") << dialog << "cmdSave" << none;
    QTest::newRow("dialog Close") << dialog << "cmdClose" << none;
}

void TestPalette::textsReadOnADarkDesktop() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QColor, colour);
    // Set before openWindow, so the windows are built under the dark desktop palette.
    QApplication::setPalette(darkerPalette());
    QWidget* top = openWindow(window);
    QVERIFY(top);
    auto* widget = top->findChild<QWidget*>(control);
    QVERIFY(widget);
    // Inside a button's frame, where only its face and its text are; inside a label's edge, which the
    // picture below a heading overlaps by a pixel.
    const int inset = qobject_cast<QPushButton*>(widget) ? 4 : 1;
    // The whole top-level window is grabbed, then the control's region is read, so whatever the
    // window paints around and behind the control shows as it would on screen.
    const Reading reading = read(top->grab().toImage(), regionIn(top, widget, inset));
    QVERIFY2(reading.ratio >= 3.0, qPrintable(describe(reading)));
    // A valid colour checks that the design's own colour is kept under the dark palette, not
    // replaced by a palette colour that happens to read.
    if (colour.isValid())
        QVERIFY2(near(reading.text, colour), qPrintable(describe(reading)));
}

void TestPalette::menusReadOnADarkDesktop_data() {
    QTest::addColumn<QString>("menu");
    // An empty item makes the test read the menu's title on the menu bar instead of an item in the
    // open menu.
    QTest::addColumn<QString>("item"); // empty: the menu's title on the menu bar
    QTest::newRow("File on the menu bar") << "mnuFile"
                                          << "";
    QTest::newRow("Help on the menu bar") << "mnuHelp"
                                          << "";
    QTest::newRow("Set Next Vacation") << "mnuFile"
                                       << "mnuNextVacation";
    QTest::newRow("Exit") << "mnuFile"
                          << "mnuExit";
    QTest::newRow("About") << "mnuHelp"
                           << "mnuAbout";
}

void TestPalette::menusReadOnADarkDesktop() {
    QFETCH(QString, menu);
    QFETCH(QString, item);
    QApplication::setPalette(darkerPalette());
    auto* window = qobject_cast<QMainWindow*>(openWindow(QStringLiteral("frmMain")));
    QVERIFY(window);
    auto* popup = window->findChild<QMenu*>(menu);
    QVERIFY(popup);
    Reading reading;
    if (item.isEmpty()) {
        QMenuBar* bar = window->menuBar();
        // actionGeometry is in the menu bar's coordinates; moving it by the bar's offset in the
        // window places it in the window's grab.
        const QRect title =
            bar->actionGeometry(popup->menuAction()).translated(bar->mapTo(window, QPoint(0, 0)));
        reading = read(window->grab().toImage(), title);
    } else {
        // The menu opens at the window's top-left on screen. Waiting for it to be exposed means it
        // has been laid out, so actionGeometry and the grab describe the menu as shown.
        popup->popup(window->mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        auto* action = popup->findChild<QAction*>(item);
        QVERIFY(action);
        reading = read(popup->grab().toImage(), popup->actionGeometry(action));
        // Hidden after its grab, so the menu does not stay open over later steps.
        popup->hide();
    }
    QVERIFY2(reading.ratio >= 3.0, qPrintable(describe(reading)));
}

void TestPalette::datePickerReadsOnADarkDesktop_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<QColor>("colour"); // invalid: the palette's
    QTest::newRow("the picked date") << "date" << QColor();
    QTest::newRow("the month") << "qt_calendar_monthbutton" << QColor();
    QTest::newRow("the year") << "qt_calendar_yearbutton" << QColor();
    QTest::newRow("a weekday's name") << "heading" << QColor();
    QTest::newRow("a weekday") << "Wednesday" << QColor();
    QTest::newRow("a Saturday, red") << "Saturday" << QColor(Qt::red);
}

void TestPalette::datePickerReadsOnADarkDesktop() {
    QFETCH(QString, part);
    QFETCH(QColor, colour);
    QApplication::setPalette(darkerPalette());
    QWidget* dialog = openWindow(QStringLiteral("frmNextVacation"));
    QVERIFY(dialog);
    auto* picker = dialog->findChild<QDateEdit*>(QStringLiteral("DTPicker1"));
    QVERIFY(picker);
    // The picker must hold the fake clock's date, or the row and column chosen below would point
    // at other days.
    QCOMPARE(picker->date(), QDate(2026, 7, 1));
    Reading reading;
    if (part == QLatin1String("date")) {
        // Only the date edit's line edit, where the picked date's text is drawn, is read.
        reading = read(dialog->grab().toImage(), regionIn(dialog, picker->findChild<QLineEdit*>()));
    } else {
        QCalendarWidget* calendar = picker->calendarWidget();
        // The calendar is a top-level window of its own, which is shown and exposed before the
        // grab so that it is laid out, then hidden once grabbed.
        calendar->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(calendar->window()));
        const QImage image = calendar->grab().toImage();
        calendar->window()->hide();
        if (part.startsWith(QLatin1String("qt_calendar_"))) {
            auto* button = calendar->findChild<QToolButton*>(part);
            QVERIFY(button);
            reading = read(image, regionIn(calendar, button));
        } else {
            auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
            QVERIFY(days);
            // July 2026 begins on a Wednesday; the fourth row holds the 15th to the 21st.
            const int weekday = part == QLatin1String("Saturday") ? Qt::Saturday : Qt::Wednesday;
            // Column 0 of the calendar's model holds the week numbers, so the days start at column
            // 1. With Monday first, Saturday gives 1 + (6 − 1 + 7) % 7 = 6 and Wednesday 3; with
            // Sunday first, Saturday gives 1 + (6 − 7 + 7) % 7 = 7.
            const int column = 1 + (weekday - calendar->firstDayOfWeek() + 7) % 7;
            // Row 0 of the model holds the weekdays' names, and row 3 holds the fourth week of the
            // month.
            const QModelIndex cell = days->model()->index(part == QLatin1String("heading") ? 0 : 3, column);
            const QRect rect =
                days->visualRect(cell).translated(days->viewport()->mapTo(calendar, QPoint(0, 0)));
            reading = read(image, rect);
        }
    }
    QVERIFY2(reading.ratio >= 3.0, qPrintable(describe(reading)));
    if (colour.isValid())
        QVERIFY2(near(reading.text, colour), qPrintable(describe(reading)));
}

void TestPalette::desktopPaletteKeptWhereItReads() {
    // No palette is set here, so the restored default is in force; since it reads, the window and
    // its menu must carry exactly the application palette.
    QWidget* window = openWindow(QStringLiteral("frmMain"));
    QVERIFY(window);
    QCOMPARE(window->palette(), QApplication::palette());
    QCOMPARE(window->findChild<QMenu*>(QStringLiteral("mnuFile"))->palette(), QApplication::palette());
}

void TestPalette::desktopPaletteFollowedWhenItChanges() {
    // The window opens under the readable default palette; the palettes below are changed only
    // after it is open, so the test covers the window's response to a change.
    QWidget* main = openWindow(QStringLiteral("frmMain"));
    QVERIFY(main);
    auto* menu = main->findChild<QMenu*>(QStringLiteral("mnuFile"));
    // The face that the main window must take under a dark desktop.
    const QColor face = platform::lightFormPalette().color(QPalette::Window);

    // A dark desktop makes the window, the menu and a label whose text follows the palette switch
    // to the light form palette.
    QApplication::setPalette(darkerPalette());
    QCOMPARE(main->palette().color(QPalette::Window), face);
    QCOMPARE(menu->palette().color(QPalette::Base), platform::lightFormPalette().color(QPalette::Base));
    QCOMPARE(main->findChild<QLabel*>(QStringLiteral("lblDays2"))->palette().color(QPalette::WindowText),
             QColor(Qt::black));

    const QPalette white = plainPalette(Qt::white, Qt::black, QColor(0, 0, 160));
    // Back to a readable palette: the window and the menu follow the desktop again.
    QApplication::setPalette(white);
    QCOMPARE(main->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(menu->palette().color(QPalette::Window), QColor(Qt::white));
}

void TestPalette::messageBoxTakesTheWindowsPalette_data() {
    QTest::addColumn<QPalette>("desktop");
    QTest::addColumn<QPalette>("shown");
    // Under a dark desktop the box must show the light form palette; under a readable one, the
    // desktop's palette itself.
    QTest::newRow("a dark desktop: the light palette") << darkerPalette() << platform::lightFormPalette();
    const QPalette white = plainPalette(Qt::white, Qt::black, QColor(0, 0, 160));
    QTest::newRow("a desktop palette that reads: its own") << white << white;
}

void TestPalette::messageBoxTakesTheWindowsPalette() {
    QFETCH(QPalette, desktop);
    QFETCH(QPalette, shown);
    QApplication::setPalette(desktop);
    QColor face, text;
    QList<double> okMarked;
    // The box is read by a timer because the test cannot act while show() is under way. The lambda
    // accepts the box so that show() can end, and face, text and okMarked, captured by reference,
    // are checked afterwards.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                // Stopped at the first box found, so the box is read only once; the timer is
                // deleted later, not from inside its own signal.
                poll->stop();
                poll->deleteLater();
                face = box->palette().color(QPalette::Window);
                text = box->palette().color(QPalette::WindowText);
                // Its one button has the focus, and shows it as the windows' buttons do.
                QApplication::setActiveWindow(box);
                if (QTest::qWaitForWindowActive(box) && box->focusWidget() == box->button(QMessageBox::Ok))
                    okMarked =
                        markedSides(box->grab().toImage(), regionIn(box, box->button(QMessageBox::Ok)));
                box->accept();
            }
    });
    poll->start(10);
    platform::DesktopMessageBox().show(QStringLiteral("Quendral"), platform::MsgOkOnly,
                                       QStringLiteral("Test"));
    QCOMPARE(face, shown.color(QPalette::Window));
    QCOMPARE(text, shown.color(QPalette::WindowText));
    // Checked before min_element, which cannot be used on an empty list.
    QVERIFY2(!okMarked.isEmpty(), "OK did not have the focus");
    // Every side of OK must be at least 95% marked, as with the windows' own buttons.
    QVERIFY2(*std::min_element(okMarked.begin(), okMarked.end()) >= 0.95, qPrintable(describe(okMarked)));
}

void TestPalette::focusIsShownUnderEitherPalette_data() {
    QTest::addColumn<QPalette>("desktop");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("elsewhere"); // the control that takes the focus from it
    // A light desktop whose highlight is a pale blue with black selected text, close to the
    // window's own background.
    QPalette paleHighlight = plainPalette(QColor(246, 246, 246), Qt::black, QColor(61, 174, 233));
    paleHighlight.setColor(QPalette::HighlightedText, Qt::black);
    QPalette darkButtons = plainPalette(Qt::white, Qt::black, QColor(0, 0, 160));
    darkButtons.setColor(QPalette::Button, QColor(40, 40, 40));
    darkButtons.setColor(QPalette::ButtonText, Qt::white);
    darkButtons.setColor(QPalette::HighlightedText, Qt::white);
    const struct {
        const char* name;
        QPalette palette;
    } desktops[] = {
        {"the default light desktop", m_defaultPalette},
        {"a white desktop with a navy highlight", plainPalette(Qt::white, Qt::black, QColor(0, 0, 160))},
        {"a light desktop with a pale highlight", paleHighlight},
        {"a light desktop with dark buttons", darkButtons},
        {"a dark desktop, the light palette", darkerPalette()},
    };
    const struct {
        const char* window;
        const char* control;
        const char* elsewhere;
    } controls[] = {
        {"frmMain", "cmdClose", "cmdRefresh"},      {"frmMain", "cmdRefresh", "cmdClose"},
        {"frmAbout", "cmdOK", "cmdSysInfo"},        {"frmAbout", "cmdSysInfo", "cmdOK"},
        {"frmNextVacation", "cmdSave", "cmdClose"}, {"frmNextVacation", "DTPicker1", "cmdSave"},
        {"frmCameras", "txtAddress1", "cmdTest1"},  {"frmCameras", "txtPassword2", "cmdTest1"},
        {"frmCameras", "cmdTest1", "txtAddress1"},  {"frmCameras", "cmdOK", "cmdCancel"},
    };
    // Every desktop palette with every control: 5 × 10 = 50 rows.
    for (const auto& desktop : desktops)
        for (const auto& shown : controls)
            QTest::addRow("%s, %s, %s", desktop.name, shown.window, shown.control)
                << desktop.palette << shown.window << shown.control << shown.elsewhere;
}

void TestPalette::focusIsShownUnderEitherPalette() {
    QFETCH(QPalette, desktop);
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, elsewhere);
    QApplication::setPalette(desktop);
    QWidget* top = openWindow(window);
    QVERIFY(top);
    // The window is made active before the focus is set, so that setFocus takes effect and
    // hasFocus can be checked.
    QApplication::setActiveWindow(top);
    QVERIFY(QTest::qWaitForWindowActive(top));
    auto* focused = top->findChild<QWidget*>(control);
    auto* other = top->findChild<QWidget*>(elsewhere);
    QVERIFY(focused && other);

    focused->setFocus();
    QVERIFY(focused->hasFocus());
    const QList<double> withFocus = markedSides(top->grab().toImage(), regionIn(top, focused));
    // With the focus, every side must be at least 95% marked.
    QVERIFY2(*std::min_element(withFocus.begin(), withFocus.end()) >= 0.95, qPrintable(describe(withFocus)));

    other->setFocus();
    // The same region grabbed again after the focus has moved. Every side must now be under half
    // marked, so lines the control draws anyway do not pass as a focus mark.
    const QList<double> without = markedSides(top->grab().toImage(), regionIn(top, focused));
    QVERIFY2(*std::max_element(without.begin(), without.end()) < 0.5, qPrintable(describe(without)));
}

QTEST_MAIN(TestPalette)
#include "tst_palette.moc"
