// The names and descriptions that screen readers announce for the window's
// controls, in the window's language; the buttons' tooltips say the same.
#pragma once

#include "ParseOperation.h"

namespace Ui {
class MainWindow;
}

// captions may be null: the window's own English texts then.
void ApplyAccessibleNames(const Ui::MainWindow& ui, const CaptionTable* captions);
