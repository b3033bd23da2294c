#include "focusring.h"

#include "controls.h"
#include "formpalette.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

double leastContrast(const QColor& colour, const QColor& around, const QList<QColor>& faces) {
    double least = contrastRatio(colour, around);
    for (const QColor& face : faces)
        least = std::min(least, contrastRatio(colour, face));
    return least;
}

// The opaque colour share of the way from colour to target.
QColor mixed(const QColor& colour, const QColor& target, double share) {
    const QColor from = colour.toRgb(), to = target.toRgb();
    const auto channel = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}

// The colours a control's face is drawn in: a button's in the button colour, a field's in the base
// colour, a spin box's or date picker's in both (its field and its buttons), anything else's in its own
// background.
QList<QColor> faceColours(const QWidget& control) {
    const QPalette& palette = control.palette();
    if (qobject_cast<const QAbstractButton*>(&control))
        return {palette.color(QPalette::Button)};
    if (qobject_cast<const QAbstractSpinBox*>(&control))
        return {palette.color(QPalette::Base), palette.color(QPalette::Button)};
    if (qobject_cast<const QLineEdit*>(&control) || qobject_cast<const QAbstractScrollArea*>(&control))
        return {palette.color(QPalette::Base)};
    return {palette.color(control.backgroundRole())};
}

void fillBand(QPainter& painter, const QRect& outer, int width, const QColor& colour) {
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), width), colour);
    painter.fillRect(QRect(outer.left(), outer.bottom() + 1 - width, outer.width(), width), colour);
    painter.fillRect(QRect(outer.left(), outer.top() + width, width, outer.height() - 2 * width), colour);
    painter.fillRect(QRect(outer.right() + 1 - width, outer.top() + width, width, outer.height() - 2 * width),
                     colour);
}

// The ring, a child of the control it goes round, covering it and above the control's own parts. A
// focus frame, so that screen readers pass it over, placed by hand rather than by the style.
class FocusRing : public QFocusFrame {
public:
    explicit FocusRing(QWidget* control) : QFocusFrame(control) {
        setObjectName(QStringLiteral("focusRing"));
    }

    // Goes round control, or hides when there is none.
    void follow(QWidget* control) {
        QWidget* previous = parentWidget();
        if (previous && previous != control)
            previous->removeEventFilter(this);
        if (!control) {
            hide();
            return;
        }
        if (previous != control)
            setParent(control);
        control->installEventFilter(this);
        setGeometry(control->rect());
        raise();
        show();
    }

protected:
    // QFocusFrame's own handling would lay the frame around its widget, outside it; this ring lies
    // inside the control and places itself.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
    bool event(QEvent* event) override { return QWidget::event(event); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        const QWidget* control = parentWidget();
        const QWidget* surroundings = control->parentWidget() ? control->parentWidget() : control;
        const QColor around = surroundings->palette().color(surroundings->backgroundRole());
        const FocusRingColours colours =
            focusRingColours(control->palette().color(QPalette::Highlight), around, faceColours(*control));
        QPainter painter(this);
        fillBand(painter, rect(), FocusRingWidth, colours.outer);
        if (colours.inner != colours.outer)
            fillBand(painter,
                     rect().adjusted(FocusRingWidth, FocusRingWidth, -FocusRingWidth, -FocusRingWidth),
                     FocusRingWidth, colours.inner);
    }
};

// Moves the window's ring to whichever of its controls takes the focus, and hides it while the focus is
// in no control of the window (another window's, or none when the window is not active).
class FocusRingKeeper : public QObject {
public:
    explicit FocusRingKeeper(QWidget* window) : QObject(window), m_window(window) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
        follow(QApplication::focusWidget());
    }

private:
    void follow(QWidget* control) {
        const bool ringed = control && control != m_window && control->window() == m_window &&
                            !qobject_cast<PictureControl*>(control);
        if (!ringed) {
            if (m_ring)
                m_ring->follow(nullptr);
            return;
        }
        // A ring goes with the control it was in when that control is deleted.
        if (!m_ring)
            m_ring = new FocusRing(control);
        m_ring->follow(control);
    }

    QWidget* m_window;
    QPointer<FocusRing> m_ring;
};

} // namespace

FocusRingColours focusRingColours(const QColor& highlight, const QColor& around, const QList<QColor>& faces) {
    // Towards black where black stands out from all, else towards white: the first step that is enough
    // keeps as much of the highlight's hue as can be kept.
    constexpr int Steps = 20;
    const QColor black(Qt::black), white(Qt::white);
    for (const QColor& end : {black, white}) {
        if (leastContrast(end, around, faces) < FocusRingContrast)
            continue;
        for (int step = 0; step <= Steps; ++step) {
            const QColor colour = mixed(highlight, end, double(step) / Steps);
            if (leastContrast(colour, around, faces) >= FocusRingContrast)
                return {colour, colour};
        }
    }
    return contrastRatio(black, around) >= contrastRatio(white, around) ? FocusRingColours{black, white}
                                                                        : FocusRingColours{white, black};
}

void showFocusRing(QWidget* window) {
    new FocusRingKeeper(window);
}

} // namespace platform
