/*
 * Picks white or black text for a background. Each colour's channels are made linear and weighted
 * into one luminance, and two luminances give the ratio by which the choice is made.
 */
#include "TextContrast.h"

#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

double Linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double RelativeLuminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableTextColor(const QColor& background)
{
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    // Grey 128 has a luminance of about 0.216: white gives 1.05 / 0.266 = 3.9 and black 0.266 /
    // 0.05 = 5.3, so black wins. A tie goes to white.
    return ContrastRatio(white, background) >= ContrastRatio(black, background) ? white : black;
}

void MakeWindowTextReadable(QPalette& palette)
{
    // The disabled group keeps the text colour it has.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor text = ReadableTextColor(palette.color(group, QPalette::Window));
        palette.setColor(group, QPalette::WindowText, text);
    }
}
