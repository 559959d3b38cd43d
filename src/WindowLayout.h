// Sizes that keep the window where the user can use it: a label that does
// not widen the window when its text comes back, and a window that fits on
// its screen whatever size was saved or scaled.
#pragma once

#include <QRect>
#include <QStringList>

class QLabel;
class QWidget;

// Fixes the label's width at the widest of texts in its font, less what
// would make window wider than its screen (a scaled window on a small one):
// there the buttons beside it come before the whole text.
void ReserveWidestText(QLabel& label, const QStringList& texts, const QWidget& window);

// rect shrunk to fit available and then moved inside it; frame: what the
// window manager adds around it on each side (left, top, right, bottom).
QRect FitInside(const QRect& rect, const QRect& available, const QMargins& frame = {});

// The window resized and moved to fit its screen's available geometry: now,
// and again each time it is shown, once the frame around it is known. Once
// per window.
void ClampToAvailableScreen(QWidget& window);
