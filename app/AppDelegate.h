// The application delegate: the window's background and the launch lines.
#pragma once

#include <QObject>

class QWidget;

class AppDelegate : public QObject {
    Q_OBJECT

  public:
    explicit AppDelegate(QWidget* mainWindow, QObject* parent = nullptr);

    QWidget* window = nullptr; // not owned

    void awakeFromNib();
    void applicationDidFinishLaunching();
};
