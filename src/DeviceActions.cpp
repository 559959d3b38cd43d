#include "DeviceActions.h"

#include <QAction>
#include <QMenu>
#include <QTableView>

DeviceActions::DeviceActions(QWidget* window, QTableView* table)
    : m_table(table), m_login(new QAction(window)), m_storage(new QAction(window)),
      m_copyAddress(new QAction(window))
{
    // Ctrl+C copies the address only where the rows have the focus: text
    // selected elsewhere in the window is copied by its own widget.
    m_copyAddress->setShortcut(QKeySequence::Copy);
    m_copyAddress->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    table->addAction(m_copyAddress);
    m_menu = new QMenu(window);
    m_menu->addAction(m_login);
    m_menu->addAction(m_storage);
    m_menu->addSeparator();
    m_menu->addAction(m_copyAddress);
    connect(table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_table->indexAt(at);
        if (!index.isValid())
            return;
        if (!m_table->selectionModel()->isRowSelected(index.row(), {}))
            m_table->selectRow(index.row());
        m_menu->popup(m_table->viewport()->mapToGlobal(at));
    });
}

void DeviceActions::setOpenEnabled(bool enabled)
{
    m_login->setEnabled(enabled);
    m_storage->setEnabled(enabled);
}

QUrl DeviceActions::url(const QString& scheme, const QString& address)
{
    const QUrl url(scheme + QStringLiteral("://") + address, QUrl::StrictMode);
    // The address comes from the network: it must make the URL's host and
    // nothing else (no path, user, port or query slipped in).
    if (!url.isValid() || url.host().isEmpty() || url.host().compare(address, Qt::CaseInsensitive) != 0 ||
        !url.userInfo().isEmpty() || url.port() != -1 || !url.path().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return {};
    return url;
}
