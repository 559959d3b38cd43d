#include "ColumnFit.h"

#include "DeviceRowModel.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <algorithm>

ColumnFit::ColumnFit(QTableView* table) : m_table(table)
{
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int) {
        // The last section follows the window; the others only move when the user drags them.
        if (!m_fitting && section != DeviceRowModel::ColumnCount - 1)
            m_userSized = true;
    });
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &ColumnFit::fit);
}

void ColumnFit::fit()
{
    if (m_userSized)
        return;
    QTableView* table = m_table;
    const QAbstractItemView* view = table; // sizeHintForColumn is public here
    QHeaderView* header = table->horizontalHeader();
    m_fitting = true;
    // The widest address, whatever is listed now; a margin for the cell's padding.
    const int padding = 2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 12;
    const int ip =
        std::max({table->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + padding,
                  view->sizeHintForColumn(DeviceRowModel::IPColumn),
                  header->sectionSizeHint(DeviceRowModel::IPColumn)});
    const int type = std::max(view->sizeHintForColumn(DeviceRowModel::DeviceTypeColumn),
                              header->sectionSizeHint(DeviceRowModel::DeviceTypeColumn));
    // The host name takes what the other two leave; a longer one is elided in the middle.
    const int available = std::max(table->viewport()->width(), 300) - ip - type;
    const int host = std::max(header->sectionSizeHint(DeviceRowModel::HomeHostColumn),
                              std::min(view->sizeHintForColumn(DeviceRowModel::HomeHostColumn), available));
    header->resizeSection(DeviceRowModel::HomeHostColumn, host);
    header->resizeSection(DeviceRowModel::IPColumn, ip);
    m_fitting = false;
}
