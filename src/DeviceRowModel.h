// The rows the device table shows: one row record per device, three columns.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QList>
#include <QMap>
#include <QString>

// Keys "HomeHost", "IP" and "DeviceType".
using RowRecord = QMap<QString, QString>;

struct deviceinfo;
RowRecord MakeRowRecord(const deviceinfo& record);

class DeviceRowModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // The column keys, in column order.
    static const QStringList& ColumnKeys();

    explicit DeviceRowModel(QObject* parent = nullptr);

    void removeAll();
    void addRow(const RowRecord& row);
    const RowRecord& row(int index) const { return m_rows.at(index); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Header titles (DisplayRole) and header fonts (FontRole) of the columns.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;

  private:
    QList<RowRecord> m_rows;
    QStringList m_titles;
    QMap<int, QFont> m_fonts;
};
