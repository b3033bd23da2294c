#pragma once

#include <QColor>
#include <QList>

class QWidget;

namespace platform {

// How wide the focus ring is, in device-independent pixels.
constexpr int FocusRingWidth = 2;

// The contrast the ring's colours are chosen for: well above MinimumContrast, so that a style's shading
// of a button face or a frame never brings the ring below it.
constexpr double FocusRingContrast = 4.5;

// The colours of a focus ring drawn just inside the edge of a control whose face is drawn in faces (a
// date picker's field and its button, say), on a background around. Normally one colour, the highlight
// darkened or lightened until it stands out FocusRingContrast from all of them; where no colour can (a
// dark face on a light background, say), an outer band in black or white, whichever stands out from
// the background, inside which an inner band of the other sets it off from any face.
struct FocusRingColours {
    QColor outer;
    QColor inner;
};
FocusRingColours focusRingColours(const QColor& highlight, const QColor& around, const QList<QColor>& faces);

// Shows which control of window has the keyboard focus, whatever the style draws: a ring FocusRingWidth
// wide just inside the control's edge, so that neither size nor position of any control changes, in
// the colours focusRingColours gives for the window's palette of the moment. Picture controls draw
// their own focus frame and get none. Screen readers do not see the ring.
void showFocusRing(QWidget* window);

} // namespace platform
