#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace platform {

// Contrast ratio of two colours from their relative luminances, as WCAG 2 defines both: from 1 (the
// same luminance) to 21 (black on white).
double relativeLuminance(const QColor& colour);
double contrastRatio(const QColor& a, const QColor& b);

// The least contrast at which the windows' texts count as readable.
constexpr double MinimumContrast = 3.0;

// Whether every text of the program's windows reads at MinimumContrast or more on palette: the
// palette's own texts on their backgrounds, and the fixed colours the design gives its labels and the
// date picker its weekends.
bool readsInFixedColours(const QPalette& palette);

// The light palette the windows fall back on: the design's light button face, black texts.
QPalette lightFormPalette();

// Draws window, its controls and its menus with the desktop's palette while every text reads on it,
// otherwise with lightFormPalette(); decided again whenever the desktop's palette changes.
void keepFormPalette(QWidget* window);

} // namespace platform
