#include "DeviceRowModel.h"

#include "DeviceText.h"

#include "Common/CommonStruct.h"

RowRecord MakeRowRecord(const deviceinfo& record)
{
    return {{QStringLiteral("HomeHost"), DeviceFieldText(record.host)},
            {QStringLiteral("IP"), DeviceFieldText(record.ip)},
            {QStringLiteral("DeviceType"), DeviceFieldText(record.product)}};
}

const QStringList& DeviceRowModel::ColumnKeys()
{
    static const QStringList keys{QStringLiteral("HomeHost"), QStringLiteral("IP"),
                                  QStringLiteral("DeviceType")};
    return keys;
}

DeviceRowModel::DeviceRowModel(QObject* parent)
    : QAbstractTableModel(parent), m_titles{QStringLiteral("Host name"), QStringLiteral("IP address"),
                                            QStringLiteral("Device type")}
{
}

void DeviceRowModel::removeAll()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void DeviceRowModel::addRow(const RowRecord& row)
{
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    m_rows.append(row);
    endInsertRows();
}

int DeviceRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DeviceRowModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(ColumnKeys().size());
}

QVariant DeviceRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= ColumnKeys().size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_rows.at(index.row()).value(ColumnKeys().at(index.column()));
    return {};
}

Qt::ItemFlags DeviceRowModel::flags(const QModelIndex& index) const
{
    // Never editable.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QVariant DeviceRowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_titles.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_titles.at(section);
    if (role == Qt::FontRole && m_fonts.contains(section))
        return m_fonts.value(section);
    return {};
}

bool DeviceRowModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_titles.size())
        return false;
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        m_titles[section] = value.toString();
    else if (role == Qt::FontRole)
        m_fonts[section] = value.value<QFont>();
    else
        return false;
    emit headerDataChanged(orientation, section, section);
    return true;
}
