/*
 * Turns device records into rows and serves them to item views as a flat table. A row is
 * identified by its address key: m_rows holds the rows in display order and m_index finds them by
 * key. Removals let the positions in m_index go stale, and indexOf repairs them on demand, so
 * lookups by key have to go through it. Each change to the rows is announced to the views, either
 * singly or, through apply, as the net result of a whole burst.
 */
#include "DeviceRowModel.h"

#include "AddressKey.h"
#include "AddressText.h"
#include "DeviceRecord.h"
#include "NetworkText.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

namespace {

// Taking a reference to an array of exactly 32 characters makes a field of another size a compile
// error.
QString FieldText(const char (&field)[32]) { return QString::fromStdString(NetworkFieldText(field)); }

} // namespace

// The QByteArray constructor copies the bytes, so the result outlives the local key.
QByteArray DeviceRowKey(const deviceinfo& record)
{
    const AddressKey key = AddressKey::Of(record.ip);
    return QByteArray(key.Bytes().data(), qsizetype(key.Bytes().size()));
}

// foundBy stays empty and silentSince invalid, so a fresh row counts as answering; a caller that
// knows how the device was found fills in foundBy itself.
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

// Updating a known row keeps its silentSince, so a grey row stays grey until setSilentSince
// restores it. This differs from apply, which replaces that time along with the rest.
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

// With A, B, C at 0, 1, 2, removing A leaves B's entry at 1, where C now stands. The key does not
// match, so the index is rebuilt with B at 0 and C at 1.
int DeviceRowModel::indexOf(const QByteArray& key) const
{
    auto it = m_index.constFind(key);
    // No entry means no such row, without a scan. This holds because every listed key keeps an
    // entry, even if its position is stale; code that adds a row must add its entry too.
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
    // An empty model would announce the range 0 to -1, which beginRemoveRows does not allow.
    if (m_rows.isEmpty())
        return;
    beginRemoveRows({}, 0, int(m_rows.size()) - 1);
    m_rows.clear();
    m_index.clear();
    endRemoveRows();
}

// Folds the burst into one Fate per key, then changes the model in a fixed order: updates,
// removals, additions. The positions in Fate date from before the burst, so updates and removals
// must use them before anything shifts.
QList<int> DeviceRowModel::apply(const std::vector<RowChange>& burst)
{
    // The net effect of the burst on each key it names, in one pass: a row
    // listed before it is kept (updated or not) or removed; one that is not is
    // added at the end, in the order of the last add that made it present. A
    // removed row that comes back is a removal and an add.
    struct Fate {
        int at = -1;          // its row before the burst, -1 for none
        bool removed = false; // the row at `at` goes
        bool updated = false; // the row at `at` takes `latest`
        int addedAs = -1;     // its place among the rows added, -1 for none
        const DeviceRow* latest = nullptr;
    };
    QHash<QByteArray, Fate> fates;
    fates.reserve(int(burst.size()));
    // The keys added, by place, and whether each is still there at the end.
    std::vector<QByteArray> added;
    std::vector<bool> kept;
    for (const RowChange& change : burst) {
        auto it = fates.find(change.key);
        if (it == fates.end()) {
            Fate fate;
            // Looked up once per key; m_rows does not change during this pass, so the position
            // stays good.
            fate.at = indexOf(change.key);
            it = fates.insert(change.key, fate);
        }
        Fate& fate = it.value();
        const bool listed = fate.addedAs >= 0 || (fate.at >= 0 && !fate.removed);
        if (change.row) {
            // Points into the caller's burst, which is only read during this call, so no row is
            // copied until it is stored.
            fate.latest = &*change.row;
            if (listed) {
                // A row added within this burst needs no update of its own: it is inserted at the
                // end from latest, which already holds the newest texts.
                fate.updated = fate.addedAs < 0;
            } else {
                fate.addedAs = int(added.size());
                added.push_back(change.key);
                kept.push_back(true);
            }
        } else if (listed) {
            // Take a key at row 2. Remove then add sets removed and gives it a place in added, so
            // row 2 goes and the key returns at the end. A further remove only clears that place
            // in kept, leaving the plain removal.
            if (fate.addedAs >= 0) {
                kept[size_t(fate.addedAs)] = false;
                fate.addedAs = -1;
            } else {
                fate.removed = true;
                fate.updated = false;
            }
        }
    }

    // Updates in place, while the rows are where the views know them.
    int first = -1;
    int last = -1;
    std::vector<int> removals;
    QList<QByteArray> updated;
    // QHash iterates in no particular order, so the removals are sorted below and the updated rows
    // are returned in no set order.
    for (const Fate& fate : std::as_const(fates)) {
        if (fate.removed) {
            removals.push_back(fate.at);
        } else if (fate.updated) {
            m_rows[fate.at] = *fate.latest; // answering again: no longer grey
            updated.append(fate.latest->key);
            // One span covers all updates: rows 2 and 7 announce 2 to 7, including the unchanged
            // rows between them.
            first = first < 0 ? fate.at : std::min(first, fate.at);
            last = std::max(last, fate.at);
        }
    }
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));

    // Removals from the back, a contiguous run at a time.
    std::sort(removals.begin(), removals.end(), std::greater<int>());
    // Removals 7, 6, 3 become the run 6 to 7 and then 3. Working from the back keeps the smaller
    // positions valid.
    for (size_t i = 0; i < removals.size();) {
        size_t j = i + 1;
        while (j < removals.size() && removals[j] == removals[j - 1] - 1)
            ++j;
        const int low = removals[j - 1];
        const int high = removals[i];
        beginRemoveRows({}, low, high);
        // The keys are read from the rows, so their index entries must go before the rows do.
        for (int at = low; at <= high; ++at)
            m_index.remove(m_rows.at(at).key);
        m_rows.remove(low, high - low + 1);
        endRemoveRows();
        i = j;
    }

    QList<int> touched;
    touched.reserve(updated.size() + qsizetype(added.size()));
    for (const QByteArray& key : std::as_const(updated))
        touched.append(indexOf(key)); // behind a removal they moved
    // Additions cancelled later in the burst are not counted. The count has to equal the number of
    // rows appended below, since beginInsertRows announces it in advance.
    const int count = int(std::count(kept.begin(), kept.end(), true));
    if (count == 0)
        return touched;
    const int end = int(m_rows.size());
    beginInsertRows({}, end, end + count - 1);
    m_rows.reserve(end + count);
    for (size_t i = 0; i < added.size(); ++i) {
        if (!kept[i])
            continue;
        touched.append(int(m_rows.size()));
        m_index.insert(added[i], int(m_rows.size()));
        m_rows.append(*fates.value(added[i]).latest);
    }
    endInsertRows();
    return touched;
}

// Only the colour and the tooltip depend on the time, so only those roles are announced; an
// unchanged time announces nothing.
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

// The table is flat: a valid parent is a cell, and cells have no children.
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

// On a grey row the tooltip tells since when the device has been silent, in place of the cell's
// text.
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
            // A parsed address fits in 32 bits, at most 4294967295, so 1 shifted by 32,
            // 4294967296, sorts after all of them. Both cases have the same type, so they compare
            // as numbers.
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
    // A column without a font of its own returns nothing, which leaves the header's default in
    // use.
    if (role == Qt::FontRole && m_fonts.contains(section))
        return m_fonts.value(section);
    return {};
}

// EditRole is accepted as a title because it is the role QAbstractItemModel::setHeaderData uses by
// default. Other roles are refused without a signal.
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
