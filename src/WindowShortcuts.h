// The window-wide keys of the desktop: Refresh (F5, Ctrl+R) and Quit (Ctrl+Q).
#pragma once

class QAction;
class QMainWindow;
class QPushButton;

struct WindowShortcuts {
    QAction* refresh;
    QAction* quit;
};

// Refresh clicks the refresh button while it is enabled; Quit closes the
// window, as its close button does. The actions belong to the window.
WindowShortcuts AddWindowShortcuts(QMainWindow& window, QPushButton& refresh);
