// What the tests read and drive inside the window beyond its public
// handlers: the layout's widgets, the rows, the timers and the actions.
#pragma once

#include "DeviceActions.h"
#include "MainWindow.h"
#include "MessageBar.h"
#include "SearchSession.h"
#include "ViewMenu.h"
#include "StatusLine.h"
#include "WindowMenus.h"
#include "WindowSearch.h"
#include "ui_MainWindow.h"

// Lets a test reach parts of one running window by holding a pointer to it and forwarding calls.
// The models, timers, actions and bars come back as the window's own live objects, so a test that
// stops a timer or triggers an action changes the window itself. The methods can be const because
// only the pointer is const inside them, not the window behind it.
class MainWindowTestPeer {
  public:
    explicit MainWindowTestPeer(MainWindow& window) : m_window(&window) {}

    // The reference is const, but the widget pointers in it are not, so tests can still select
    // rows and click.
    const Ui::MainWindow& ui() const { return *m_window->m_ui; }
    // The rows in registry order.
    const QList<DeviceRow>& device() const { return m_window->device(); }
    DeviceRowModel& rowModel() const { return m_window->m_rows; }
    // The proxy's row numbers follow its sorting and filtering, so map an index to the source
    // before using it with rowModel().
    QSortFilterProxyModel& sortedRows() const { return m_window->m_proxy; }
    // Counts the source model's rows, before the proxy sorts or filters.
    int count() const { return m_window->m_rows.rowCount(); }
    ParseOperation* parseOperation() const { return m_window->m_language.operation(); }
    QTimer& mytimer() const { return m_window->mytimer(); }
    QTimer& backgroundTimer() const { return m_window->m_backgroundTimer; }
    int counter() const { return m_window->counter(); }
    bool finished() const { return m_window->finished(); }
    QLabel* placeholder() const { return m_window->m_placeholder; }
    QMenu* contextMenu() const { return m_window->m_actions->menu(); }
    QAction* storageAction() const { return m_window->m_actions->storage(); }
    QAction* copyAddressAction() const { return m_window->m_actions->copyAddress(); }
    QMenu* viewMenu() const { return m_window->m_view->menu(); }
    QAction* showAllAction() const { return m_window->m_view->showAll(); }
    QStringList readinessLines() const { return m_window->readinessLines(); }
    bool searchAddress(const QString& text, QString& error) const
    {
        return m_window->searchAddress(text, error);
    }
    QStringList searchAddresses() const { return m_window->searchAddresses(); }
    // The searches the window runs.
    const WindowSearch& search() const { return m_window->search(); }
    void saveSettings() const { m_window->saveSettings(); }
    MessageBar& messageBar() const { return *m_window->m_message; }
    // What Log In and My storage run with the URL.
    UrlOpener& opener() const { return m_window->m_actions->opener(); }
    StatusLine& statusLine() const { return *m_window->m_status; }
    WindowMenus& menus() const { return *m_window->m_menus; }

  private:
    // Not owned, so the window must outlive the peer.
    MainWindow* m_window;
};
