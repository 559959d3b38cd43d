// What can be done with the selected device: Log In, My storage and Copy
// address, in the table's context menu; Copy address is also Ctrl+C. Log In
// and My storage go through the opener, which tells whether the URL opened.
#pragma once

#include "UrlOpener.h"

#include <QObject>
#include <QUrl>

class QAction;
class QMenu;
class QTableView;
class QWidget;

class DeviceActions : public QObject {
    Q_OBJECT

  public:
    // The actions and the menu belong to window, where Ctrl+C works; the
    // menu opens over table's rows.
    DeviceActions(QWidget* window, QTableView* table);

    QAction* login() const { return m_login; }
    QAction* storage() const { return m_storage; }
    QAction* copyAddress() const { return m_copyAddress; }
    QMenu* menu() const { return m_menu; }
    UrlOpener& opener() { return m_opener; }
    // Log In and My storage. Copy address stays enabled: disabled, Ctrl+C
    // would go to the table, which copies a cell of its own choosing.
    void setOpenEnabled(bool enabled);
    // What Log In (http) and My storage (smb) open for a device's address;
    // invalid when the address would make more of it than its host.
    static QUrl url(const QString& scheme, const QString& address);

  private:
    QTableView* m_table;
    QAction* m_login;
    QAction* m_storage;
    QAction* m_copyAddress;
    QMenu* m_menu;
    UrlOpener m_opener;
};
