// Text the user can read on the window's own background: the contrast ratio
// of two colours as WCAG 2 defines it, and a text colour that passes it.
#pragma once

#include <QColor>

class QPalette;

// The usual minimum for body text.
constexpr double kReadableContrast = 4.5;

// sRGB relative luminance, 0 (black) to 1 (white); alpha is ignored.
double RelativeLuminance(const QColor& color);

// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double ContrastRatio(const QColor& a, const QColor& b);

// White or black, whichever stands out more on background.
QColor ReadableTextColor(const QColor& background);

// Gives the palette's window text (active and inactive) the colour that reads
// best on its window colour; the language files' Color stays unapplied.
void MakeWindowTextReadable(QPalette& palette);
