// What the application main does before the event loop: load the window from
// its layout, create the delegate and controller, connect outlets and actions,
// and wake them.
#pragma once

#include <memory>

class AppDelegate;
class Controller;
class QMainWindow;

struct LoadedApplication {
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<Controller> controller;

    LoadedApplication();
    LoadedApplication(LoadedApplication&&) noexcept;
    LoadedApplication& operator=(LoadedApplication&&) noexcept;
    ~LoadedApplication();
};

// The window built from its layout alone, nothing connected. Needs a QApplication.
std::unique_ptr<QMainWindow> LoadWindowLayout();

// Needs a QApplication. Starts the search library through the controller.
LoadedApplication LoadMainWindow();
