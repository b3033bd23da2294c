#include "controls.h"

#include "platform/picture/picture.h"

#include <QFontDatabase>

#include <QAccessibleWidget>
#include <QAction>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
double scaleInForce = 1.0;
}

double designScale() {
    return scaleInForce;
}

DesignScaleScope::DesignScaleScope(double scale) : m_previous(scaleInForce) {
    scaleInForce = scale;
}

DesignScaleScope::~DesignScaleScope() {
    scaleInForce = m_previous;
}

int designPixels(int pixels) {
    return static_cast<int>(std::lround(pixels * scaleInForce));
}

int twipsToPixels(int twips) {
    return static_cast<int>(std::lround(twips * scaleInForce / TwipsPerPixel));
}

QRect Twips::toPixels() const {
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

namespace {

// The first of the faces that is installed under its own name, or an empty text. Only installed
// families are looked at: a name that the font system merely aliases to another face, and one that is
// missing, are both passed over.
QString firstInstalled(const QStringList& faces) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& face : faces)
        if (installed.contains(face, Qt::CaseInsensitive))
            return face;
    return {};
}

// The face a design asks for.
QString installedFace(const char* designed) {
    // The designed face is a narrow sans serif; the platform's default (DejaVu Sans) is about 15%
    // wider and clips the design's captions, while Liberation Sans keeps Arial's metrics and fits.
    static const QStringList kNarrowFaces{QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                          QStringLiteral("DejaVu Sans")};
    if (designed)
        return firstInstalled(QStringList{QString::fromLatin1(designed)} + kNarrowFaces);
    static const QString kNarrow = firstInstalled(kNarrowFaces);
    return kNarrow;
}

// A designed font size at the design scale in force. Text is drawn at a whole number of pixels, and a
// size rounded up would outgrow the box the design gives its text: away from scale 1 a font takes the
// largest whole number of pixels not above its share. (At 96 dots per inch every designed size is a
// whole number of pixels.)
double scaledPoints(double points) {
    if (scaleInForce == 1.0)
        return points;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dotsPerInch = screen ? screen->logicalDotsPerInchY() : 96.0;
    const double pixels = std::floor(points * scaleInForce * dotsPerInch / 72.0 + 1e-6);
    return std::max(1.0, pixels) * 72.0 / dotsPerInch;
}

} // namespace

QFont makeFont(const FontDesign& style) {
    // One face, not a list: given faces to fall back on, the font system works out their fallbacks for
    // every size and weight it makes, before any character needs one. Characters the face lacks are
    // still drawn from other faces, looked up when they occur.
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    const QString face = installedFace(style.family);
    if (!face.isEmpty())
        font.setFamily(face);
    font.setPointSizeF(scaledPoints(style.points));
    font.setBold(style.bold);
    return font;
}

// Where an age mark goes and how it is lettered; an empty box when there is nothing to paint.
struct AgeMark {
    QRect box;
    QFont font;
    QString text;
};

namespace {

// A picture to screen readers: its name and description are the control's; a clickable one is a
// button whose press action presses it. It follows the control's clickable state, since an
// interface, once made, is kept for the control's lifetime.
class PictureAccessible : public QAccessibleWidget {
public:
    explicit PictureAccessible(PictureControl* picture) : QAccessibleWidget(picture, QAccessible::Graphic) {}

    QAccessible::Role role() const override {
        return picture()->isClickable() ? QAccessible::Button : QAccessible::Graphic;
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (picture()->isClickable())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& action) override {
        if (action == pressAction())
            picture()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    PictureControl* picture() const { return static_cast<PictureControl*>(widget()); }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    if (className == QLatin1String(PictureControl::staticMetaObject.className()) && object->isWidgetType())
        return new PictureAccessible(static_cast<PictureControl*>(object));
    return nullptr;
}

// Fills the band of the given width just inside outer.
void fillRing(QPainter& painter, const QRect& outer, int width, const QColor& colour) {
    QPainterPath ring;
    ring.addRect(outer);
    ring.addRect(outer.adjusted(width, width, -width, -width));
    painter.fillPath(ring, colour);
}

// How deep the focus frame reaches into a picture control from its edge.
constexpr int FocusFrameDepth = 5;

// The age mark's colours are fixed, not the palette's: white on near-black reads at 17.7:1 on any
// picture, since the box is opaque, and under any desktop palette.
const QColor kAgeMarkBox(24, 24, 28);
const QColor kAgeMarkText(255, 255, 255);

// The mark in the top-right corner, inside the focus frame so that the focus never covers it, at most a
// sixth of the control's height so that the picture stays the thing seen. A text too wide is drawn
// smaller, down to a size still read with ease, and then elided at its start: its end holds the time.
// Its largest letters and the size below which it is elided follow the design scale.
AgeMark ageMarkFor(const QWidget& control, const QString& text, double scale) {
    constexpr int padX = 3, padY = 1, smallestPixels = 7;
    const int largestPixels = std::max(smallestPixels, int(std::lround(13 * scale)));
    const int narrowestPixels = std::max(smallestPixels, int(std::lround(10 * scale)));
    AgeMark mark;
    const QRect area = control.rect().adjusted(FocusFrameDepth, FocusFrameDepth, -FocusFrameDepth, 0);
    const int tallest = control.height() / 6, widest = area.width() - 2 * padX;
    if (text.isEmpty() || widest <= 0 || tallest <= 2 * padY)
        return mark;
    mark.font.setStyleHint(QFont::SansSerif);
    const QString face = installedFace(nullptr);
    if (!face.isEmpty())
        mark.font.setFamily(face);
    mark.font.setBold(true);
    const auto fits = [&](int pixels) {
        mark.font.setPixelSize(pixels);
        const QFontMetrics metrics(mark.font);
        return metrics.height() + 2 * padY <= tallest &&
               (pixels <= narrowestPixels || metrics.horizontalAdvance(text) <= widest);
    };
    int pixels = largestPixels;
    while (pixels > smallestPixels && !fits(pixels))
        --pixels;
    mark.font.setPixelSize(pixels);
    const QFontMetrics metrics(mark.font);
    mark.text = metrics.elidedText(text, Qt::ElideLeft, widest);
    const int width = std::min(area.width(), metrics.horizontalAdvance(mark.text) + 2 * padX);
    const int height = std::min(tallest, metrics.height() + 2 * padY);
    mark.box = QRect(area.right() + 1 - width, area.top(), width, height);
    return mark;
}

// In whole logical pixels and without antialiasing, so that the box's edges fall on whole device pixels
// at any pixel ratio; the text is drawn at the device's own resolution.
void paintAgeMark(QPainter& painter, const AgeMark& mark) {
    if (mark.box.isEmpty())
        return;
    painter.save();
    painter.fillRect(mark.box, kAgeMarkBox);
    painter.setClipRect(mark.box);
    painter.setFont(mark.font);
    painter.setPen(kAgeMarkText);
    painter.drawText(mark.box, Qt::AlignCenter | Qt::TextSingleLine, mark.text);
    painter.restore();
}

} // namespace

PictureControl::PictureControl(QWidget* parent) : QLabel(parent), m_designScale(designScale()) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    (void)accessibleInstalled;
    setScaledContents(true);
    setFocusPolicy(Qt::NoFocus);
}

void PictureControl::setClickable(bool clickable) {
    m_clickable = clickable;
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    if (clickable)
        setCursor(handCursor());
    else
        unsetCursor();
}

void PictureControl::click() {
    if (m_clickable)
        emit clicked();
}

void PictureControl::setPicture(const QImage& picture, const QStringList& words) {
    setAnimation(nullptr);
    m_words = words;
    showPicture(picture);
}

void PictureControl::showPicture(const QImage& picture) {
    m_picture = stretchedTo(picture, shownSize());
    setPixmap(QPixmap::fromImage(m_picture));
}

void PictureControl::setAnimation(std::shared_ptr<const Animation> animation) {
    if (animation == m_animation)
        return;
    m_animation = std::move(animation);
    m_frame = 0;
    if (!m_animation || m_animation->frames.isEmpty()) {
        m_animation = nullptr;
        if (m_frameTimer)
            m_frameTimer->stop();
        return;
    }
    if (!m_frameTimer) {
        m_frameTimer = new QTimer(this);
        m_frameTimer->setSingleShot(true);
        connect(m_frameTimer, &QTimer::timeout, this, &PictureControl::showNextFrame);
    }
    m_words.clear();
    showPicture(m_animation->frames.first());
    if (m_animation->frames.size() > 1)
        m_frameTimer->start(m_animation->delaysMs.value(0));
    else
        m_frameTimer->stop();
}

void PictureControl::showNextFrame() {
    if (!m_animation)
        return;
    m_frame = (m_frame + 1) % m_animation->frames.size();
    showPicture(m_animation->frames.at(m_frame));
    m_frameTimer->start(m_animation->delaysMs.value(m_frame));
}

QSize PictureControl::shownSize() const {
    return contentsRect().size() * devicePixelRatioF();
}

void PictureControl::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void PictureControl::mouseReleaseEvent(QMouseEvent* event) {
    const bool released =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (released)
        click();
}

void PictureControl::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool pressKey = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!m_clickable || !pressKey || (event->modifiers() & ~Qt::KeypadModifier)) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat())
        click();
}

void PictureControl::setAgeMark(const QString& text) {
    if (text == m_ageMark)
        return;
    const QRect before = laidOutAgeMark().box;
    m_ageMark = text;
    m_laidOutAgeMark.reset();
    update(before.united(laidOutAgeMark().box));
}

const AgeMark& PictureControl::laidOutAgeMark() const {
    if (!m_laidOutAgeMark || m_ageMarkLaidOutFor != size()) {
        m_laidOutAgeMark = std::make_shared<const AgeMark>(ageMarkFor(*this, m_ageMark, m_designScale));
        m_ageMarkLaidOutFor = size();
    }
    return *m_laidOutAgeMark;
}

void PictureControl::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    const AgeMark& mark = laidOutAgeMark();
    if (mark.box.isEmpty() && !hasFocus())
        return;
    QPainter painter(this);
    paintAgeMark(painter, mark);
    if (!hasFocus())
        return;
    // Black, white, black: on a dark picture or a light one, at least one band stands out.
    const QRect area = rect();
    fillRing(painter, area, 2, Qt::black);
    fillRing(painter, area.adjusted(2, 2, -2, -2), 2, Qt::white);
    fillRing(painter, area.adjusted(4, 4, -4, -4), 1, Qt::black);
}

IconBox::IconBox(QWidget* parent, const QIcon& icon, QSize size)
    : QLabel(parent), m_icon(icon), m_size(size) {
    showIcon();
}

bool IconBox::event(QEvent* event) {
    const bool handled = QLabel::event(event);
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    if (event->type() == QEvent::DevicePixelRatioChange)
        showIcon();
#endif
    if (event->type() == QEvent::ScreenChangeInternal)
        showIcon();
    return handled;
}

void IconBox::showIcon() {
    const qreal ratio = devicePixelRatioF();
    if (pixmap().isNull() || pixmap().devicePixelRatio() != ratio)
        setPixmap(m_icon.pixmap(m_size, ratio));
}

LineControl::LineControl(QWidget* parent, QPoint fromTwips, QPoint toTwips, QColor colour, int widthPixels)
    : QWidget(parent), m_colour(colour), m_width(std::max(1, designPixels(widthPixels))) {
    const QPoint from(twipsToPixels(fromTwips.x()), twipsToPixels(fromTwips.y()));
    const QPoint to(twipsToPixels(toTwips.x()), twipsToPixels(toTwips.y()));
    m_line = QLine(from, to);
    // Cover the line's bounding box, grown by the pen width, so the whole pen is painted.
    const QRect box = QRect(from, to).normalized().adjusted(0, 0, m_width, m_width);
    setGeometry(box);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void LineControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPoint offset = geometry().topLeft();
    const QLine local = m_line.translated(-offset);
    if (local.dy() == 0) {
        // Horizontal lines are filled so a wide pen lies below the line, inside the drawn box.
        painter.fillRect(QRect(local.p1(), QSize(local.dx() + 1, m_width)).normalized(), m_colour);
        return;
    }
    painter.setPen(QPen(m_colour, m_width, Qt::SolidLine, Qt::SquareCap));
    painter.drawLine(local);
}

QLabel* createLabel(QWidget* parent, const LabelDesign& design) {
    auto* label = new QLabel(QString::fromUtf8(design.caption), parent);
    label->setObjectName(QString::fromLatin1(design.name));
    label->setGeometry(design.rect.toPixels());
    label->setFont(makeFont(design.font));
    label->setAlignment((design.align == Align::Centre ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    label->setWordWrap(design.wordWrap);
    label->setTextFormat(Qt::PlainText);
    if (design.colour.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, design.colour);
        label->setPalette(palette);
    }
    return label;
}

PictureControl* createPicture(QWidget* parent, const PictureDesign& design) {
    auto* picture = new PictureControl(parent);
    picture->setObjectName(QString::fromLatin1(design.name));
    picture->setGeometry(design.rect.toPixels());
    if (design.border) {
        picture->setFrameShape(QFrame::Box);
        picture->setFrameShadow(QFrame::Plain);
        picture->setLineWidth(1);
        QPalette palette = picture->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        picture->setPalette(palette);
    }
    picture->setClickable(design.clickable);
    if (design.accessibleName)
        picture->setAccessibleName(QString::fromUtf8(design.accessibleName));
    return picture;
}

QPushButton* createButton(QWidget* parent, const char* name, const QString& caption, const Twips& rect) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(rect.toPixels());
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

QGroupBox* createFrame(QWidget* parent, const char* name, const Twips& rect) {
    auto* frame = new QGroupBox(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setGeometry(rect.toPixels());
    frame->setFocusPolicy(Qt::NoFocus);
    return frame;
}

LineControl* createLine(QWidget* parent, const char* name, QPoint fromTwips, QPoint toTwips, QColor colour,
                        int widthPixels) {
    auto* line = new LineControl(parent, fromTwips, toTwips, colour, widthPixels);
    line->setObjectName(QString::fromLatin1(name));
    return line;
}

QLabel* createPictureBox(QWidget* parent, const char* name, const Twips& rect, const QIcon& icon,
                         QSize size) {
    auto* box = new IconBox(parent, icon, QSize(designPixels(size.width()), designPixels(size.height())));
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(rect.toPixels());
    box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

QTimer* createTimer(QObject* parent, const char* name, int intervalMs, bool enabled) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(intervalMs);
    if (enabled)
        timer->start();
    return timer;
}

QMenu* addMenu(QMenuBar* bar, const char* name, const QString& caption) {
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

QAction* addMenuItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

void setTabOrder(std::initializer_list<QWidget*> order) {
    QWidget* previous = nullptr;
    for (QWidget* widget : order) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

QCursor handCursor() {
    static const QPixmap hand(QStringLiteral(":/quendral/hand.png"));
    if (hand.isNull())
        return QCursor(Qt::PointingHandCursor);
    return QCursor(hand, 5, 0);
}

} // namespace platform
