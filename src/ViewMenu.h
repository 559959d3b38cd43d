// The window's View menu: "Show all network storage", a check that adds the
// other makers' devices and the NAS found over DNS-SD to the table.
#pragma once

#include <QObject>

class QAction;
class QMainWindow;
class QMenu;

class ViewMenu : public QObject {
    Q_OBJECT

  public:
    // Adds the menu to window's menu bar, the check set as given.
    ViewMenu(QMainWindow* window, bool showAll);

    QMenu* menu() const { return m_menu; }
    QAction* showAll() const { return m_showAll; }
    void setCaptions(const QString& title, const QString& showAll);

  signals:
    // The user turned the check on or off.
    void showAllChanged(bool on);

  private:
    QMenu* m_menu;
    QAction* m_showAll;
};
