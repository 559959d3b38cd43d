// The rows the device table shows: one row per device, kept in registry order
// and changed in place (insert, update, remove) as the registry reports.
#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <vector>

struct deviceinfo;

struct DeviceRow {
    QByteArray key; // DeviceRowKey of the record
    QString HomeHost;
    QString IP;
    QString DeviceType;
    QString factory;
    QString serverVersion;
    QString extra;
    QString id;
    // How the device was found ("vendor, dns-sd"), shown while all network
    // storage is; empty otherwise.
    QString foundBy;
    // When nothing arrived from the device for the last searches; invalid while it answers.
    QDateTime silentSince;
};

// The one place where a record's text fields become display text.
DeviceRow MakeDeviceRow(const deviceinfo& record);
// The row's key alone, without its texts: the registry's address key. The
// window lists the accepted makers' entries only, so the address tells them apart.
QByteArray DeviceRowKey(const deviceinfo& record);
// One change of a burst: the row a record makes (a new or updated device, which
// answers again), or, without one, the removal of the key.
struct RowChange {
    QByteArray key;
    std::optional<DeviceRow> row;
};

class DeviceRowModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { HomeHostColumn, IPColumn, DeviceTypeColumn, ColumnCount };
    // Sorts addresses by number and texts without regard to case.
    static constexpr int SortRole = Qt::UserRole;

    explicit DeviceRowModel(QObject* parent = nullptr);

    // A new key goes to the end; a known one is updated in its place.
    void upsert(const DeviceRow& row);
    void remove(const QByteArray& key);
    void removeAll();
    // A burst as one operation per kind, so that views rebuild once: one
    // dataChanged span over the rows updated, the removals by contiguous runs
    // from the back, and one insert at the end for the new rows. The rows come
    // out as upsert, setSilentSince(key, {}) and remove one by one would leave them.
    // Returns the rows that took new texts (updated or added), where they are now.
    QList<int> apply(const std::vector<RowChange>& burst);
    // Greys the row (a valid time) or restores it (an invalid one).
    void setSilentSince(const QByteArray& key, const QDateTime& since);

    const QList<DeviceRow>& rows() const { return m_rows; }
    const DeviceRow& row(int index) const { return m_rows.at(index); }
    int indexOf(const QByteArray& key) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Header titles (DisplayRole) and header fonts (FontRole) of the columns.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;

    // The tooltip text of a greyed row; "%1" is the time, HH:MM.
    void setSilentTooltipFormat(const QString& format);

  private:
    QList<DeviceRow> m_rows;
    // Key to row. After a removal the rows behind it are one off: an entry is
    // trusted only when its row holds its key, and the index is built again
    // when one is not (mutable: a lookup may do that).
    mutable QHash<QByteArray, int> m_index;
    QStringList m_titles;
    QMap<int, QFont> m_fonts;
    QString m_silentFormat;
};
