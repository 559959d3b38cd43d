/*
 * Keeps a label and its window within the width and height of the screen. ReserveWidestText
 * measures the texts a label may show, fixes its width and takes back what would push its row past
 * the screen. ClampToAvailableScreen runs Clamp at once and installs a filter that runs it again
 * after a show. Clamp works out the frame's margins and leaves the arithmetic to FitInside.
 */
#include "WindowLayout.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMargins>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// The layout under top that holds widget itself.
QLayout* RowOf(QLayout* top, const QWidget& widget)
{
    if (top == nullptr)
        return nullptr;
    // indexOf sees only the layout's own items, so nested layouts are searched by the recursion
    // below. An item that is no layout passes null and ends there.
    if (top->indexOf(&widget) >= 0)
        return top;
    for (int i = 0; i < top->count(); ++i)
        if (QLayout* found = RowOf(top->itemAt(i)->layout(), widget))
            return found;
    return nullptr;
}

} // namespace

void ReserveWidestText(QLabel& label, const QStringList& texts, const QWidget& window)
{
    const QFontMetrics metrics(label.font());
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    const QMargins margins = label.contentsMargins();
    const int width = widest + 2 * label.margin() + margins.left() + margins.right();
    // Set before the row is measured: the row's minimum has to include the full width for the
    // overflow to come out right.
    label.setFixedWidth(width);
    const QScreen* screen = window.screen();
    QLayout* row = label.parentWidget() != nullptr ? RowOf(label.parentWidget()->layout(), label) : nullptr;
    if (screen == nullptr || row == nullptr)
        return;
    // The row's own minimum, now: the window's waits for the next layout pass.
    row->invalidate();
    // The width needed outside the row: the window's frame, then the side margins of each parent's
    // layout, up to the window itself.
    int around = window.frameGeometry().width() - window.width();
    for (const QWidget* widget = label.parentWidget(); widget != nullptr; widget = widget->parentWidget()) {
        if (widget->layout() != nullptr)
            around +=
                widget->layout()->contentsMargins().left() + widget->layout()->contentsMargins().right();
        if (widget == &window)
            break;
    }
    // With a row minimum of 900, 40 around it and a screen 800 wide, the overflow is 140, and a
    // label of 300 shrinks to 160. Zero or less means that the whole text fits.
    const int overflow = row->minimumSize().width() + around - screen->availableGeometry().width();
    if (overflow > 0) {
        label.setFixedWidth(std::max(0, width - overflow));
        row->invalidate(); // measured above with the whole text
    }
}

QRect FitInside(const QRect& rect, const QRect& available, const QMargins& frame)
{
    const QRect room = available.marginsRemoved(frame);
    // A frame that leaves no room at all gives nothing to fit into, so rect comes back as it was.
    if (room.isEmpty())
        return rect;
    QRect fitted(rect.topLeft(),
                 QSize(std::min(rect.width(), room.width()), std::min(rect.height(), room.height())));
    // The size is within room by now, so pulling one edge in can't push the opposite one out. With
    // room from 0 to 799, a rect 300 wide at 700 ends at 999; moved to end at 799, it starts at
    // 500.
    if (fitted.right() > room.right())
        fitted.moveRight(room.right());
    if (fitted.bottom() > room.bottom())
        fitted.moveBottom(room.bottom());
    if (fitted.left() < room.left())
        fitted.moveLeft(room.left());
    if (fitted.top() < room.top())
        fitted.moveTop(room.top());
    return fitted;
}

namespace {

void Clamp(QWidget& window)
{
    QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    const QRect fitted = FitInside(inner, screen->availableGeometry(), margins);
    if (fitted == inner)
        return;
    window.resize(fitted.size());
    // move takes the frame's corner while fitted is the area inside it, so the margins come off.
    // Without WA_Moved the window has no position of its own yet, and placing it is left to the
    // window manager.
    if (window.isWindow() && window.testAttribute(Qt::WA_Moved))
        window.move(fitted.topLeft() - QPoint(margins.left(), margins.top()));
}

// Only listens: the event always goes on to the window. As a child of the window it watches, the
// filter is destroyed with it.
class ClampWhenShown : public QObject {
  public:
    explicit ClampWhenShown(QWidget& window) : QObject(&window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The frame is known once the platform has placed the window: after the show.
        if (event->type() == QEvent::Show)
            if (auto* window = qobject_cast<QWidget*>(watched))
                QTimer::singleShot(0, window, [window] { Clamp(*window); });
        return false;
    }
};

} // namespace

void ClampToAvailableScreen(QWidget& window)
{
    Clamp(window);
    window.installEventFilter(new ClampWhenShown(window));
}
