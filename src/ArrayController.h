// The table's row controller: holds the rows behind a sorting proxy and tells
// which row records are selected, whatever their position after sorting.
#pragma once

#include "DeviceRowModel.h"

#include <QObject>
#include <QSortFilterProxyModel>

class QTableView;

class ArrayController : public QObject {
    Q_OBJECT

  public:
    explicit ArrayController(QObject* parent = nullptr);

    // Shows the rows in the table, sortable by a click on a column header.
    void attach(QTableView* table);

    void removeObjects();
    void addObject(const RowRecord& row);
    QList<RowRecord> selectedObjects() const;
    QList<RowRecord> arrangedObjects() const;

    DeviceRowModel* rows() { return &m_rows; }
    QSortFilterProxyModel* arranged() { return &m_proxy; }

  private:
    DeviceRowModel m_rows;
    QSortFilterProxyModel m_proxy;
    QTableView* m_table = nullptr;
};
