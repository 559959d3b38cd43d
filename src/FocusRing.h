// A focus ring that can be seen: the style's own is a faint line in the
// highlight colour, hard to find on the window's slate background.
#pragma once

#include <QList>
#include <QProxyStyle>

class QWidget;

class FocusRingStyle : public QProxyStyle {
  public:
    // baseStyle: the name of the style to draw everything else (QStyle::name()).
    explicit FocusRingStyle(const QString& baseStyle);

    // Ring width in pixels, drawn along the edge of the focused button.
    static constexpr int kWidth = 2;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

// Draws the ring of the widgets through one style the owner keeps: around
// focused buttons in the window's text colour (what reads on the background
// around them), and around a focused cell in the cell's text colour.
void ApplyFocusRing(QObject& owner, const QList<QWidget*>& widgets);
