#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QGroupBox;
class QMenu;
class QMenuBar;
class QAction;
class QPushButton;
class QTimer;

namespace platform {

struct Animation;

// The scale at which design data become pixels and fonts. At 1 a form is built as designed: 15 twips
// to a device-independent pixel, every font at its designed size. A Form decides the scale of each
// window it builds and puts it in force while the window is built; elsewhere it is 1. Only the design
// grows or shrinks: a screen's pixel density is Qt's device pixel ratio, applied on top of it.
double designScale();

// Puts a design scale in force for as long as it lives, then the one before it again.
class DesignScaleScope {
public:
    explicit DesignScaleScope(double scale);
    ~DesignScaleScope();
    DesignScaleScope(const DesignScaleScope&) = delete;
    DesignScaleScope& operator=(const DesignScaleScope&) = delete;

private:
    double m_previous;
};

// A length the design gives in device-independent pixels, at the design scale in force.
int designPixels(int pixels);

// Design positions and sizes are in twips, 1/1440 inch; 15 twips make a device-independent pixel at
// design scale 1. Each position and each size is rounded on its own, so that at scale 1 every control
// is where the design puts it, to the pixel.
constexpr int TwipsPerPixel = 15;
int twipsToPixels(int twips);

struct Twips {
    int left, top, width, height;
    QRect toPixels() const;
};

// A font as the design data give it; without a family, the window's sans-serif face.
struct FontDesign {
    double points = 8.25;
    bool bold = false;
    const char* family = nullptr;
};
// The font at the design scale in force: away from scale 1, of the largest whole number of pixels not
// above the designed size's share, so that no text outgrows its box.
QFont makeFont(const FontDesign& style);

enum class Align { Left, Centre };

struct LabelDesign {
    const char* name;
    const char* caption;
    Twips rect;
    FontDesign font;
    QColor colour; // invalid: the system's button-text colour
    Align align = Align::Left;
    bool wordWrap = false;
};

struct AgeMark;

// A picture control that stretches whatever picture it is given to its own size.
//
// A clickable picture is pressed with the mouse, with Space or Enter while it has the keyboard focus,
// or through its press action by a screen reader; every press is one clicked(). It shows the hand
// pointer, takes the focus by Tab and by click, and draws a focus frame that shows on any picture.
//
// An age mark is a line of light text in a small dark box in the top-right corner, painted over
// whatever picture is shown, in fixed colours that read on any picture and under any palette; its
// lettering follows the design scale in force when the control was made.
class PictureControl : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QStringList words READ words)
    Q_PROPERTY(QString ageMark READ ageMark WRITE setAgeMark)
public:
    explicit PictureControl(QWidget* parent);

    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }
    // Presses a clickable picture; does nothing to another.
    void click();

    // The picture is kept as stretchedTo(picture, shownSize()) makes it, so that painting it needs no
    // scaling. words: what the program drew on the picture, a line each; none for a picture shown as
    // it came.
    void setPicture(const QImage& picture, const QStringList& words = {});
    const QImage& picture() const { return m_picture; }
    // The size in device pixels that a picture is stretched to.
    QSize shownSize() const;
    const QStringList& words() const { return m_words; }

    // Plays the animation: its frames one after the other, each for its delay, over and over, each
    // kept as setPicture keeps a picture; picture() is the frame shown. Given the animation it plays
    // already, it goes on from the frame shown. setPicture, or a null animation, ends it.
    void setAnimation(std::shared_ptr<const Animation> animation);
    // The animation being played, or null.
    const std::shared_ptr<const Animation>& animation() const { return m_animation; }

    // The text of the age mark, kept over any picture set later; an empty text shows none. The mark is
    // only painted: screen readers are told a picture's age by its description.
    void setAgeMark(const QString& text);
    const QString& ageMark() const { return m_ageMark; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showPicture(const QImage& picture);
    void showNextFrame();
    // The age mark laid out for the control's size. Laying it out measures its text at several sizes:
    // it is done once for each text and size, not at every paint.
    const AgeMark& laidOutAgeMark() const;

    QImage m_picture;
    QStringList m_words;
    std::shared_ptr<const Animation> m_animation;
    qsizetype m_frame = 0; // of the animation, shown
    QTimer* m_frameTimer = nullptr;
    QString m_ageMark;
    mutable std::shared_ptr<const AgeMark> m_laidOutAgeMark; // for m_ageMark at m_ageMarkLaidOutFor
    mutable QSize m_ageMarkLaidOutFor;
    bool m_pressed = false;
    bool m_clickable = false;
    double m_designScale;
};

struct PictureDesign {
    const char* name;
    Twips rect;
    bool border = true;
    bool clickable = false;
    const char* accessibleName = nullptr;
};

// A picture box showing an icon at a size in device-independent pixels, from the icon's picture for
// the screen's pixel density; drawn again when the window moves to a screen of another density.
class IconBox : public QLabel {
    Q_OBJECT
public:
    IconBox(QWidget* parent, const QIcon& icon, QSize size);

protected:
    bool event(QEvent* event) override;

private:
    void showIcon();

    QIcon m_icon;
    QSize m_size;
};

// A line between two points in twips, drawn with a pen of the given width in pixels at design scale 1.
class LineControl : public QWidget {
    Q_OBJECT
public:
    LineControl(QWidget* parent, QPoint fromTwips, QPoint toTwips, QColor colour, int widthPixels);

    QLine line() const { return m_line; }
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLine m_line; // in pixels, relative to the parent
    QColor m_colour;
    int m_width;
};

QLabel* createLabel(QWidget* parent, const LabelDesign& design);
PictureControl* createPicture(QWidget* parent, const PictureDesign& design);
QPushButton* createButton(QWidget* parent, const char* name, const QString& caption, const Twips& rect);
QGroupBox* createFrame(QWidget* parent, const char* name, const Twips& rect);
LineControl* createLine(QWidget* parent, const char* name, QPoint fromTwips, QPoint toTwips, QColor colour,
                        int widthPixels);
// A picture box showing an icon at size (device-independent pixels at design scale 1), without border.
QLabel* createPictureBox(QWidget* parent, const char* name, const Twips& rect, const QIcon& icon, QSize size);
QTimer* createTimer(QObject* parent, const char* name, int intervalMs, bool enabled);
QMenu* addMenu(QMenuBar* bar, const char* name, const QString& caption);
QAction* addMenuItem(QMenu* menu, const char* name, const QString& caption);

// The controls take the keyboard focus in this order; nothing else on the window takes it.
void setTabOrder(std::initializer_list<QWidget*> order);

// The hand-shaped pointer shown over clickable pictures.
QCursor handCursor();

} // namespace platform
