/*
 * Joins a row model, a sorting proxy and the attached table. Rows go in through the model, the
 * table shows the proxy, and both getters translate proxy positions back to model rows before they
 * copy records out.
 */
#include "ArrayController.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

ArrayController::ArrayController(QObject* parent) : QObject(parent) { m_proxy.setSourceModel(&m_rows); }

void ArrayController::attach(QTableView* table)
{
    m_table = table;
    table->setModel(&m_proxy);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Registry order until the user picks a column.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's current indicator, so the -1 has to be set
    // before this call.
    table->setSortingEnabled(true);
}

void ArrayController::removeObjects() { m_rows.removeAll(); }

void ArrayController::addObject(const RowRecord& row) { m_rows.addRow(row); }

QList<RowRecord> ArrayController::selectedObjects() const
{
    QList<RowRecord> selected;
    if (m_table == nullptr || m_table->selectionModel() == nullptr)
        return selected;
    // The selection holds proxy indexes. With the table sorted, its top row may be row 5 of
    // m_rows, so each index must pass through mapToSource before m_rows is asked.
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        selected.append(m_rows.row(m_proxy.mapToSource(index).row()));
    return selected;
}

QList<RowRecord> ArrayController::arrangedObjects() const
{
    QList<RowRecord> arranged;
    // Follows the proxy's order, so the result matches what the user sees; it needs no attached
    // table.
    for (int i = 0; i < m_proxy.rowCount(); ++i)
        arranged.append(m_rows.row(m_proxy.mapToSource(m_proxy.index(i, 0)).row()));
    return arranged;
}
