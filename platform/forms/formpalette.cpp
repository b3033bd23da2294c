#include "formpalette.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Colours that stay what they are whatever the palette: the design's label colours on the window
// background, and the red in which the date picker's calendar draws weekends on its base.
const QColor kFixedOnWindow[] = {QColor(0, 0, 128), QColor(128, 0, 0), QColor(0, 128, 0), QColor(0, 0, 192),
                                 QColor(0, 0, 0)};
const QColor kFixedOnBase[] = {QColor(Qt::red)};

struct TextOn {
    QPalette::ColorRole text;
    QPalette::ColorRole background;
};
const TextOn kPaletteTexts[] = {
    {QPalette::WindowText, QPalette::Window},
    {QPalette::ButtonText, QPalette::Button},
    {QPalette::Text, QPalette::Base},
    {QPalette::Text, QPalette::AlternateBase},
    {QPalette::HighlightedText, QPalette::Highlight},
};

double linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

bool reads(const QColor& text, const QColor& background) {
    return contrastRatio(text, background) >= MinimumContrast;
}

// Re-decides the palette of one window when the desktop's changes. A window with a palette of its own
// hears nothing of that change, so the application's events are watched.
class FormPaletteKeeper : public QObject {
public:
    explicit FormPaletteKeeper(QWidget* window) : QObject(window), m_window(window) {
        qApp->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp)
            apply();
        return false;
    }

private:
    void apply() {
        // An empty palette lets the window follow the desktop's again.
        m_window->setPalette(readsInFixedColours(QApplication::palette()) ? QPalette() : lightFormPalette());
    }

    QWidget* m_window;
};

} // namespace

double relativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.red()) + 0.7152 * linear(rgb.green()) + 0.0722 * linear(rgb.blue());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool readsInFixedColours(const QPalette& palette) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (const TextOn& pair : kPaletteTexts) {
            if (!reads(palette.color(group, pair.text), palette.color(group, pair.background)))
                return false;
        }
        for (const QColor& colour : kFixedOnWindow) {
            if (!reads(colour, palette.color(group, QPalette::Window)))
                return false;
        }
        for (const QColor& colour : kFixedOnBase) {
            if (!reads(colour, palette.color(group, QPalette::Base)))
                return false;
        }
    }
    return true;
}

QPalette lightFormPalette() {
    const QColor face(239, 239, 239);
    const QColor dark = face.darker(150);
    QPalette palette(Qt::black, face, face.lighter(150), dark, face.darker(130), Qt::black, Qt::white,
                     Qt::white, face);
    palette.setColor(QPalette::Midlight, face.darker(130).lighter(110));
    palette.setColor(QPalette::Shadow, dark.darker(135));
    palette.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
    palette.setColor(QPalette::Highlight, QColor(48, 140, 198));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    palette.setColor(QPalette::Link, QColor(0, 0, 255));
    palette.setColor(QPalette::LinkVisited, QColor(255, 0, 255));
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    const QColor disabledText(190, 190, 190);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Base, face);
    palette.setColor(QPalette::Disabled, QPalette::Dark, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Shadow, QColor(177, 177, 177));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
    return palette;
}

void keepFormPalette(QWidget* window) {
    // Menus are windows of their own and take their owner's palette only when told to.
    for (QMenu* menu : window->findChildren<QMenu*>())
        menu->setAttribute(Qt::WA_WindowPropagation);
    new FormPaletteKeeper(window);
}

} // namespace platform
