/*
 * Paints the window's background slate and logs two launch lines; a null window skips only the
 * painting.
 */
#include "AppDelegate.h"

#include "DiagnosticLog.h"
#include "TextContrast.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

AppDelegate::AppDelegate(QWidget* mainWindow, QObject* parent) : QObject(parent), window(mainWindow) {}

void AppDelegate::awakeFromNib()
{
    if (window != nullptr) {
        // This is a copy: the window does not change until setPalette hands it back.
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, QColor::fromRgbF(0.33f, 0.41f, 0.54f, 1.0f));
        // Black on this slate is below the usual minimum.
        MakeWindowTextReadable(palette);
        window->setPalette(palette);
        window->setAutoFillBackground(true);
    }
    DiagnosticLine("application awakeFromNib........");
}

void AppDelegate::applicationDidFinishLaunching() { DiagnosticLine("applicationDidFinishLaunching........"); }
