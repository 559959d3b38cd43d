// The table's column widths: fitted to the rows listed until the user drags
// a column, the user's from then on.
#pragma once

#include <QObject>
#include <QTimer>

class QTableView;

class ColumnFit : public QObject {
    Q_OBJECT

  public:
    explicit ColumnFit(QTableView* table);

    // Once for a burst of changes, at the next turn of the event loop.
    void fitSoon() { m_timer.start(); }
    void fit();
    bool userSized() const { return m_userSized; }
    // Widths restored from the settings are the user's too.
    void setUserSized() { m_userSized = true; }

  private:
    QTableView* m_table;
    QTimer m_timer;
    bool m_userSized = false;
    bool m_fitting = false;
};
