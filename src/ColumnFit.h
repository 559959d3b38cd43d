// The table's column widths: fitted to the rows listed until the user drags
// a column, the user's from then on. A burst measures only the rows it
// changed and the widths only grow; the removal of a row as wide as its
// column measures the table again, at most once a second.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QTimer>

class QTableView;

class ColumnFit : public QObject {
    Q_OBJECT

  public:
    explicit ColumnFit(QTableView* table);

    // Measures the table again and sets the widths.
    void fit();
    // Rows of the table's model that took new texts: wider ones widen their
    // columns at the next turn of the event loop.
    void measure(const QModelIndexList& rows);
    // Rows of the table's model about to go (all: every row, unnamed): when
    // one is as wide as its column, the table is measured again, within a second.
    void rowsLeaving(const QModelIndexList& rows, bool all);
    bool userSized() const { return m_userSized; }
    // Widths restored from the settings are the user's too.
    void setUserSized() { m_userSized = true; }

  private:
    static constexpr int kColumns = 3;
    static constexpr int kRefitGapMs = 1000;

    void applyWidths();
    // Each column's widest cell among rows; false for a column without one.
    void widths(const QModelIndexList& rows, int (&widest)[kColumns]) const;
    void refitSoon();

    QTableView* m_table;
    QTimer m_applyTimer;
    QTimer m_refitTimer;
    QElapsedTimer m_sinceRefit;
    // The widest cell seen in each column since the table was last measured.
    int m_widest[kColumns] = {};
    bool m_userSized = false;
    bool m_fitting = false;
};
