// The windows at the design scale that the desktop's text and their screen ask for: every position, size
// and font of a form's design grows in proportion with a larger desktop font; a window too large for
// its screen is built smaller until it fits with room for its frame, its title bar on the screen; and
// pictures and icons are made at the size they are shown, in device pixels. Runs as tst_windowscale on
// one large screen (largescreen.json), and as tst_windowscale_small on a laptop's 1366 x 768 screen at
// a scale factor of 1.5 (smallscreen.json and QT_SCALE_FACTOR), where the windows must shrink to fit.
#include "fakeservices.h"
#include "programfoldercopy.h"

#include "app/frmmain.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cmath>

using platform::Twips;

Q_DECLARE_METATYPE(platform::Twips)

namespace {

// The named controls of a window: Qt's own parts, the focus ring and the menus, windows of their own,
// left out.
QHash<QString, QWidget*> namedControls(const QWidget* window) {
    QHash<QString, QWidget*> controls;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || name == QLatin1String("focusRing") ||
            widget->isWindow())
            continue;
        controls.insert(name, widget);
    }
    return controls;
}

// A control as built: where it is in its parent, the lengths it may not go below or above, its font,
// and for a line, its two ends.
struct Built {
    QRect geometry;
    QSize minimum;
    QSize maximum;
    double points = 0;
    QLine line;
};

QHash<QString, Built> asBuilt(const QWidget* window) {
    QHash<QString, Built> built;
    const QHash<QString, QWidget*> controls = namedControls(window);
    for (auto it = controls.cbegin(); it != controls.cend(); ++it) {
        const QWidget* control = it.value();
        const auto* line = qobject_cast<const platform::LineControl*>(control);
        built.insert(it.key(), {control->geometry(), control->minimumSize(), control->maximumSize(),
                                control->font().pointSizeF(), line ? line->line() : QLine()});
    }
    return built;
}

// Whether a length of the design, scaled, came out as built: each is rounded on its own, so a pixel
// either way.
bool scaledLength(int designed, int built, double scale) {
    return std::abs(designed * scale - built) <= 1.0;
}

// Whether a font size of the design, scaled, came out as built: text is drawn at whole pixels, and a
// font is never larger than its share, lest its text outgrow its box (a pixel is 0.75 pt).
bool scaledPoints(double designed, double built, double scale) {
    return built <= designed * scale + 1e-6 && built > designed * scale - 0.75;
}

bool scaledRect(const QRect& designed, const QRect& built, double scale) {
    return scaledLength(designed.x(), built.x(), scale) && scaledLength(designed.y(), built.y(), scale) &&
           scaledLength(designed.width(), built.width(), scale) &&
           scaledLength(designed.height(), built.height(), scale);
}

QString describe(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The texts of a window's labels and buttons that do not fit their controls: a design laid out for
// one size of its fonts clips its captions when fonts and controls do not grow together.
QStringList clippedTexts(const QWidget* window) {
    QStringList clipped;
    for (QWidget* widget : namedControls(window)) {
        if (!widget->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
            const QFontMetrics metrics(label->font());
            const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                                : metrics.horizontalAdvance(label->text()) <=
                                                          label->contentsRect().width() &&
                                                      metrics.height() <= label->contentsRect().height();
            if (!fits)
                clipped << QStringLiteral("%1 (%2 in %3)")
                               .arg(label->objectName(), label->text(), describe(label->contentsRect()));
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            const QString text = QString(button->text()).remove(QLatin1Char('&'));
            if (QFontMetrics(button->font()).horizontalAdvance(text) > button->width() - 4)
                clipped << QStringLiteral("%1 (%2 in %3)")
                               .arg(button->objectName(), text, describe(button->rect()));
        }
    }
    return clipped;
}

} // namespace

class TestWindowScale : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void designFollowsTheDesktopFont_data();
    void designFollowsTheDesktopFont();
    void windowFitsItsScreen_data();
    void windowFitsItsScreen();
    void picturesAndIconAtTheirShownSize_data();
    void picturesAndIconAtTheirShownSize();

private:
    // Opens the main window and, from its menu, the window named, and gives that window's form.
    platform::Form* open(const QString& name);
    void close();
    void setDesktopPoints(double points);
    // A desktop font given in pixels, as some desktops give it.
    void setDesktopPixels(int pixels);

    QFont m_desktopFont;
    std::unique_ptr<ProgramFolderCopy> m_folder;
    std::unique_ptr<FakeServices> m_services;
    std::unique_ptr<app::frmMain> m_form;
};

void TestWindowScale::initTestCase() {
    m_desktopFont = QApplication::font();
    const QScreen* screen = QGuiApplication::primaryScreen();
    qInfo() << "screen" << screen->availableGeometry() << "pixel ratio" << screen->devicePixelRatio();
}

void TestWindowScale::init() {
    m_folder = std::make_unique<ProgramFolderCopy>();
    m_services = std::make_unique<FakeServices>();
    m_services->clock.set(QDateTime(QDate(2026, 7, 1), QTime(9, 0)));
}

void TestWindowScale::cleanup() {
    close();
    m_services.reset();
    m_folder.reset();
    QApplication::setFont(m_desktopFont);
}

platform::Form* TestWindowScale::open(const QString& name) {
    m_form = std::make_unique<app::frmMain>(m_services->in(m_folder->path()));
    m_services->recorder.engine.guard([this] { m_form->Show(); });
    platform::Form* form = m_form.get();
    if (name == QLatin1String("frmAbout")) {
        m_form->control<QAction>("mnuAbout")->trigger();
        form = &m_form->aboutForm();
    } else if (name == QLatin1String("frmNextVacation")) {
        m_form->control<QAction>("mnuNextVacation")->trigger();
        form = &m_form->nextVacationForm();
    } else if (name == QLatin1String("frmCameras")) {
        m_form->control<QAction>("mnuCameras")->trigger();
        form = &m_form->camerasForm();
    }
    return form->isLoaded() && form->window()->isVisible() ? form : nullptr;
}

void TestWindowScale::close() {
    m_form.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestWindowScale::setDesktopPoints(double points) {
    QFont font = m_desktopFont;
    font.setPointSizeF(points);
    QApplication::setFont(font);
}

void TestWindowScale::setDesktopPixels(int pixels) {
    QFont font = m_desktopFont;
    font.setPixelSize(pixels);
    QApplication::setFont(font);
}

void TestWindowScale::designFollowsTheDesktopFont_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<double>("points"); // 0: pixels
    QTest::addColumn<int>("pixels");
    QTest::addColumn<double>("scale");
    for (const char* window : {"frmMain", "frmAbout", "frmNextVacation", "frmCameras"}) {
        QTest::addRow("%s, 8 pt: never smaller than designed", window) << window << 8.0 << 0 << 1.0;
        QTest::addRow("%s, 10 pt", window) << window << 10.0 << 0 << 10.0 / 9;
        QTest::addRow("%s, 13.5 pt", window) << window << 13.5 << 0 << 1.5;
        QTest::addRow("%s, 18 pt", window) << window << 18.0 << 0 << 2.0;
    }
    QTest::newRow("frmMain, 24 px, 18 pt at 96 dots per inch") << "frmMain" << 0.0 << 24 << 2.0;
}

void TestWindowScale::designFollowsTheDesktopFont() {
    QFETCH(QString, window);
    QFETCH(double, points);
    QFETCH(int, pixels);
    QFETCH(double, scale);
    setDesktopPoints(platform::OrdinaryTextPoints);
    platform::Form* form = open(window);
    QVERIFY(form);
    QCOMPARE(form->designScale(), 1.0);
    const QHash<QString, Built> designed = asBuilt(form->window());
    QVERIFY(designed.size() >= 4);
    QVERIFY2(clippedTexts(form->window()).isEmpty(), qPrintable(clippedTexts(form->window()).join(", ")));
    // Laid out by hand from twips, or by a layout from lengths in pixels.
    const bool twipsForm = window != QLatin1String("frmCameras");
    close();

    if (points > 0)
        setDesktopPoints(points);
    else
        setDesktopPixels(pixels);
    form = open(window);
    QVERIFY(form);
    QCOMPARE(form->designScale(), scale);
    const QHash<QString, QWidget*> controls = namedControls(form->window());
    for (auto it = designed.cbegin(); it != designed.cend(); ++it) {
        const QWidget* control = controls.value(it.key());
        QVERIFY2(control, qPrintable(it.key()));
        const Built& before = it.value();
        const QString what = it.key() + QLatin1Char(' ');
        QVERIFY2(scaledPoints(before.points, control->font().pointSizeF(), scale),
                 qPrintable(what + QString::number(control->font().pointSizeF())));
        if (const auto* line = qobject_cast<const platform::LineControl*>(control)) {
            // A line is drawn between two designed points; its box follows from them and its pen.
            QVERIFY2(scaledLength(before.line.x1(), line->line().x1(), scale) &&
                         scaledLength(before.line.y1(), line->line().y1(), scale) &&
                         scaledLength(before.line.x2(), line->line().x2(), scale) &&
                         scaledLength(before.line.y2(), line->line().y2(), scale),
                     qPrintable(what));
        } else if (twipsForm) {
            // The client area lies below the menu bar, which is the desktop's: its size is the design's.
            const bool client = qobject_cast<QMainWindow*>(control->parentWidget());
            const QRect designedRect = client ? QRect(QPoint(), before.geometry.size()) : before.geometry;
            const QRect builtRect = client ? QRect(QPoint(), control->size()) : control->geometry();
            QVERIFY2(
                scaledRect(designedRect, builtRect, scale),
                qPrintable(what + describe(designedRect) + QStringLiteral(" became ") + describe(builtRect)));
        }
        // The lengths the design gives in pixels: a field's least width, the test picture's size.
        if (before.minimum.width() > 0)
            QVERIFY2(scaledLength(before.minimum.width(), control->minimumWidth(), scale), qPrintable(what));
        if (before.maximum.width() < QWIDGETSIZE_MAX)
            QVERIFY2(scaledLength(before.maximum.width(), control->maximumWidth(), scale), qPrintable(what));
        if (before.maximum.height() < QWIDGETSIZE_MAX)
            QVERIFY2(scaledLength(before.maximum.height(), control->maximumHeight(), scale),
                     qPrintable(what));
    }
    QVERIFY2(clippedTexts(form->window()).isEmpty(), qPrintable(clippedTexts(form->window()).join(", ")));
}

void TestWindowScale::windowFitsItsScreen_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("heading"); // a control of a designed font
    QTest::addColumn<double>("designed"); // that font's designed size
    QTest::addColumn<QString>("control"); // a control of a designed place and size
    QTest::addColumn<Twips>("rect");      // at 0,0: its size alone
    for (const double points : {9.0, 18.0}) {
        const QByteArray font = QByteArray::number(points) + " pt desktop font";
        QTest::addRow("main window, %s", font.constData())
            << "frmMain" << points << "lblTitle" << 24.0 << "cmdClose" << Twips{10560, 7800, 975, 375};
        QTest::addRow("About, %s", font.constData())
            << "frmAbout" << points << "lblTitle" << 13.5 << "cmdSysInfo" << Twips{4260, 3075, 1245, 345};
        QTest::addRow("Next Vacation, %s", font.constData())
            << "frmNextVacation" << points << "Label1" << 12.0 << "DTPicker1" << Twips{1440, 1080, 1335, 315};
        QTest::addRow("Cameras, %s", font.constData())
            << "frmCameras" << points << "txtAddress1" << 8.25 << "picTest" << Twips{0, 0, 2880, 2160};
    }
}

void TestWindowScale::windowFitsItsScreen() {
    QFETCH(QString, window);
    QFETCH(double, points);
    QFETCH(QString, heading);
    QFETCH(double, designed);
    QFETCH(QString, control);
    QFETCH(Twips, rect);
    setDesktopPoints(points);
    const double wanted = platform::desktopTextScale();
    platform::Form* form = open(window);
    QVERIFY(form);
    QWidget* top = form->window();
    QVERIFY(QTest::qWaitForWindowExposed(top));
    const QRect area = top->screen()->availableGeometry();
    const QRect placed = top->frameGeometry();
    const double scale = form->designScale();
    const QString where =
        QStringLiteral("window %1 on %2 at scale %3").arg(describe(placed), describe(area)).arg(scale);

    // On the screen whole, with a title bar's room above its client area (offscreen windows have no
    // frame, and a window's position is its frame's).
    QVERIFY2(area.contains(placed.adjusted(0, 0, 0, 24)), qPrintable(where));
    // As large as the desktop's text asks, or else as large as fits.
    QVERIFY2(scale <= wanted + 1e-9, qPrintable(where));
    if (scale < wanted) {
        const QSize needed = top->size().grownBy(platform::frameAllowance());
        QVERIFY2(needed.width() >= area.width() * 0.95 || needed.height() >= area.height() * 0.95,
                 qPrintable(where));
    }
    // Nothing of the window out of it; the whole design at the one scale.
    for (const QWidget* part : namedControls(top))
        QVERIFY2(top->rect().contains(QRect(part->mapTo(top, QPoint(0, 0)), part->size())),
                 qPrintable(part->objectName() + QLatin1Char(' ') + where));
    const double headingPoints = form->control<QWidget>(heading)->font().pointSizeF();
    QVERIFY2(scaledPoints(designed, headingPoints, scale),
             qPrintable(heading + QLatin1Char(' ') + QString::number(headingPoints)));
    const QWidget* sized = form->control<QWidget>(control);
    const QRect expected(rect.left, rect.top, rect.width, rect.height);
    const QRect built = rect.left == 0 && rect.top == 0 ? QRect(QPoint(), sized->size()) : sized->geometry();
    QVERIFY2(scaledRect(QRect(QPoint(expected.topLeft() / platform::TwipsPerPixel),
                              expected.size() / platform::TwipsPerPixel),
                        built, scale),
             qPrintable(control + QLatin1Char(' ') + describe(built) + QLatin1Char(' ') + where));
}

void TestWindowScale::picturesAndIconAtTheirShownSize_data() {
    QTest::addColumn<double>("points");
    QTest::newRow("9 pt desktop font") << 9.0;
    QTest::newRow("18 pt desktop font") << 18.0;
}

void TestWindowScale::picturesAndIconAtTheirShownSize() {
    QFETCH(double, points);
    setDesktopPoints(points);
    platform::Form* main = open(QStringLiteral("frmMain"));
    QVERIFY(main);
    const double scale = main->designScale();
    const qreal ratio = main->window()->devicePixelRatioF();
    QCOMPARE(ratio, main->window()->screen()->devicePixelRatio());
    // Each picture fills its control inside a one-pixel border, decoded or drawn at the size of that
    // inside in device pixels: nothing is stretched again on the screen.
    const struct {
        const char* name;
        Twips rect;
    } pictures[] = {
        {"imgLV1", {390, 1320, 2415, 1815}},
        {"imgLV4", {9100, 1320, 2415, 1815}},
        {"imgWeather", {7800, 4080, 2175, 1695}},
        {"imgMain", {390, 3840, 5415, 3975}},
    };
    for (const auto& picture : pictures) {
        auto* control = main->control<platform::PictureControl>(picture.name);
        QVERIFY(control);
        const QSize inside(int(std::lround(picture.rect.width * scale / platform::TwipsPerPixel)) - 2,
                           int(std::lround(picture.rect.height * scale / platform::TwipsPerPixel)) - 2);
        QCOMPARE(control->contentsRect().size(), inside);
        QTRY_VERIFY(!control->picture().isNull());
        QCOMPARE(control->picture().size(), inside * ratio);
    }

    m_form->control<QAction>("mnuAbout")->trigger();
    const platform::Form& about = m_form->aboutForm();
    const auto* icon = about.control<QLabel>(QStringLiteral("picIcon"));
    QVERIFY(icon);
    const int side = int(std::lround(32 * about.designScale()));
    QCOMPARE(icon->pixmap().devicePixelRatio(), ratio);
    QCOMPARE(icon->pixmap().size(), QSize(side, side) * ratio);
}

QTEST_MAIN(TestWindowScale)
#include "tst_windowscale.moc"
