#include "DeviceRowModel.h"

#include "AddressKey.h"
#include "AddressText.h"
#include "DeviceRecord.h"
#include "NetworkText.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>

#include <cstdint>
#include <string_view>

namespace {

QString FieldText(const char (&field)[32]) { return QString::fromStdString(NetworkFieldText(field)); }

} // namespace

QByteArray DeviceRowKey(const deviceinfo& record)
{
    const AddressKey key = AddressKey::Of(record.ip);
    return QByteArray(key.Bytes().data(), qsizetype(key.Bytes().size()));
}

DeviceRow MakeDeviceRow(const deviceinfo& record)
{
    DeviceRow row;
    row.key = DeviceRowKey(record);
    row.HomeHost = FieldText(record.host);
    row.IP = FieldText(record.ip);
    row.DeviceType = FieldText(record.product);
    row.factory = FieldText(record.factory);
    row.serverVersion = FieldText(record.serverVersion);
    row.extra = FieldText(record.extra);
    row.id = FieldText(record.id);
    return row;
}

DeviceRowModel::DeviceRowModel(QObject* parent)
    : QAbstractTableModel(parent), m_titles{QStringLiteral("Host name"), QStringLiteral("IP address"),
                                            QStringLiteral("Device type")},
      m_silentFormat(QStringLiteral("not responding since %1"))
{
}

void DeviceRowModel::upsert(const DeviceRow& row)
{
    const int at = indexOf(row.key);
    if (at >= 0) {
        DeviceRow& existing = m_rows[at];
        const QDateTime since = existing.silentSince;
        existing = row;
        existing.silentSince = since;
        emit dataChanged(index(at, 0), index(at, ColumnCount - 1));
        return;
    }
    const int end = int(m_rows.size());
    beginInsertRows({}, end, end);
    m_rows.append(row);
    m_index.insert(row.key, end);
    endInsertRows();
}

int DeviceRowModel::indexOf(const QByteArray& key) const
{
    auto it = m_index.constFind(key);
    if (it == m_index.constEnd())
        return -1;
    const int at = it.value();
    if (at < m_rows.size() && m_rows.at(at).key == key)
        return at;
    // Stale since a removal in front of it: once for all of them.
    m_index.clear();
    for (int i = 0; i < m_rows.size(); ++i)
        m_index.insert(m_rows.at(i).key, i);
    return m_index.value(key, -1);
}

void DeviceRowModel::remove(const QByteArray& key)
{
    const int at = indexOf(key);
    if (at < 0)
        return;
    beginRemoveRows({}, at, at);
    m_rows.removeAt(at);
    m_index.remove(key);
    endRemoveRows();
}

void DeviceRowModel::removeAll()
{
    if (m_rows.isEmpty())
        return;
    beginRemoveRows({}, 0, int(m_rows.size()) - 1);
    m_rows.clear();
    m_index.clear();
    endRemoveRows();
}

void DeviceRowModel::setSilentSince(const QByteArray& key, const QDateTime& since)
{
    const int at = indexOf(key);
    if (at < 0 || m_rows.at(at).silentSince == since)
        return;
    m_rows[at].silentSince = since;
    emit dataChanged(index(at, 0), index(at, ColumnCount - 1), {Qt::ForegroundRole, Qt::ToolTipRole});
}

void DeviceRowModel::setSilentTooltipFormat(const QString& format)
{
    m_silentFormat = format;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1), {Qt::ToolTipRole});
}

int DeviceRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DeviceRowModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

namespace {

const QString& CellText(const DeviceRow& row, int column)
{
    switch (column) {
    case DeviceRowModel::HomeHostColumn:
        return row.HomeHost;
    case DeviceRowModel::IPColumn:
        return row.IP;
    default:
        return row.DeviceType;
    }
}

} // namespace

QVariant DeviceRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= ColumnCount)
        return {};
    const DeviceRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return CellText(row, index.column());
    case Qt::ToolTipRole:
        if (row.silentSince.isValid())
            return m_silentFormat.arg(row.silentSince.toString(QStringLiteral("HH:mm")));
        return CellText(row, index.column());
    case Qt::ForegroundRole:
        if (row.silentSince.isValid())
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case SortRole:
        if (index.column() == IPColumn) {
            std::uint32_t number = 0;
            // Numbers first, in order; texts that are no address after them. Read
            // from the key, the address as sent: the shown text escapes bytes.
            const std::string_view address(row.key.constData(), std::size_t(row.key.size()));
            return nasscout::ParseIPv4(address, number) ? QVariant(qulonglong(number))
                                                        : QVariant(qulonglong(1) << 32);
        }
        return CellText(row, index.column()).toCaseFolded();
    default:
        return {};
    }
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
