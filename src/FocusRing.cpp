/*
 * Draws a solid ring around whatever has the keyboard focus, on top of an ordinary base style.
 * Push buttons get it after the base has painted them; elsewhere it replaces the style's own focus
 * rectangle. ApplyFocusRing installs one shared instance on the chosen widgets only.
 */
#include "FocusRing.h"

#include <QApplication>
#include <QPainter>
#include <QPen>
#include <QStyleOption>
#include <QWidget>

FocusRingStyle::FocusRingStyle(const QString& baseStyle) : QProxyStyle(baseStyle) {}

namespace {

void DrawRing(QPainter* painter, const QRect& rect, const QColor& colour)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(colour, FocusRingStyle::kWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The pen straddles the path: half a width in keeps it inside the rect.
    const int half = FocusRingStyle::kWidth / 2;
    painter->drawRect(rect.adjusted(half, half, -half, -half));
    painter->restore();
}

} // namespace

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    // The base paints first, or it would cover the ring.
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton && (option->state & State_HasFocus))
        DrawRing(painter, option->rect, option->palette.color(QPalette::WindowText));
}

void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    if (element != PE_FrameFocusRect) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const bool selected = (option->state & State_Selected) != 0;
    // A selected item is filled with the highlight colour, so the ring takes the text colour meant
    // to show on it.
    DrawRing(painter, option->rect,
             option->palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
}

// QWidget::setStyle does not take ownership, so owner deletes the style and must outlive the
// widgets' use of it. The base is given by name because a QProxyStyle built on a style object
// would take over the application's own.
void ApplyFocusRing(QObject& owner, const QList<QWidget*>& widgets)
{
    auto* style = new FocusRingStyle(QApplication::style()->name());
    style->setParent(&owner);
    for (QWidget* widget : widgets)
        widget->setStyle(style);
}
