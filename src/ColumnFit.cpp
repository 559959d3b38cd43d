#include "ColumnFit.h"

#include "DeviceRowModel.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <algorithm>

static_assert(DeviceRowModel::ColumnCount == 3);

ColumnFit::ColumnFit(QTableView* table) : m_table(table)
{
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int) {
        // The last section follows the window; the others only move when the user drags them.
        if (!m_fitting && section != DeviceRowModel::ColumnCount - 1)
            m_userSized = true;
    });
    m_applyTimer.setSingleShot(true);
    m_applyTimer.setInterval(0);
    connect(&m_applyTimer, &QTimer::timeout, this, &ColumnFit::applyWidths);
    m_refitTimer.setSingleShot(true);
    connect(&m_refitTimer, &QTimer::timeout, this, &ColumnFit::fit);
}

void ColumnFit::fit()
{
    m_refitTimer.stop();
    if (m_userSized)
        return;
    m_sinceRefit.start();
    const QAbstractItemView* view = m_table; // sizeHintForColumn is public here
    for (int column = 0; column < kColumns; ++column)
        m_widest[column] = view->sizeHintForColumn(column);
    applyWidths();
}

void ColumnFit::widths(const QModelIndexList& rows, int (&widest)[kColumns]) const
{
    const QAbstractItemView* view = m_table;
    m_table->ensurePolished(); // the style's font and margins, as sizeHintForColumn has them
    // As sizeHintForColumn counts a cell: its hint and the grid line.
    const int grid = m_table->showGrid() ? 1 : 0;
    for (int& width : widest)
        width = 0;
    for (const QModelIndex& row : rows) {
        if (!row.isValid())
            continue;
        for (int column = 0; column < kColumns; ++column)
            widest[column] =
                std::max(widest[column], view->sizeHintForIndex(row.siblingAtColumn(column)).width() + grid);
    }
}

void ColumnFit::measure(const QModelIndexList& rows)
{
    if (m_userSized || rows.isEmpty())
        return;
    int measured[kColumns];
    widths(rows, measured);
    bool wider = false;
    for (int column = 0; column < kColumns; ++column) {
        if (measured[column] > m_widest[column]) {
            m_widest[column] = measured[column];
            wider = true;
        }
    }
    if (wider)
        m_applyTimer.start();
}

void ColumnFit::rowsLeaving(const QModelIndexList& rows, bool all)
{
    if (m_userSized || m_refitTimer.isActive())
        return;
    // All of them (Refresh): the table left is cheap to measure.
    if (all) {
        refitSoon();
        return;
    }
    int measured[kColumns];
    widths(rows, measured);
    for (int column = 0; column < kColumns; ++column) {
        if (measured[column] >= m_widest[column]) {
            refitSoon();
            return;
        }
    }
}

void ColumnFit::refitSoon()
{
    const qint64 since = m_sinceRefit.isValid() ? m_sinceRefit.elapsed() : kRefitGapMs;
    m_refitTimer.start(int(std::max<qint64>(0, kRefitGapMs - since)));
}

void ColumnFit::applyWidths()
{
    if (m_userSized)
        return;
    QTableView* table = m_table;
    QHeaderView* header = table->horizontalHeader();
    m_fitting = true;
    // The widest address, whatever is listed now; a margin for the cell's padding.
    const int padding = 2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 12;
    const int ip =
        std::max({table->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + padding,
                  m_widest[DeviceRowModel::IPColumn], header->sectionSizeHint(DeviceRowModel::IPColumn)});
    const int type = std::max(m_widest[DeviceRowModel::DeviceTypeColumn],
                              header->sectionSizeHint(DeviceRowModel::DeviceTypeColumn));
    // The host name takes what the other two leave; a longer one is elided in the middle.
    const int available = std::max(table->viewport()->width(), 300) - ip - type;
    const int host = std::max(header->sectionSizeHint(DeviceRowModel::HomeHostColumn),
                              std::min(m_widest[DeviceRowModel::HomeHostColumn], available));
    header->resizeSection(DeviceRowModel::HomeHostColumn, host);
    header->resizeSection(DeviceRowModel::IPColumn, ip);
    m_fitting = false;
}
