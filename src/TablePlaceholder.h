// The line a table without rows shows over its empty area.
#pragma once

#include <QLabel>

class QAbstractScrollArea;

class TablePlaceholder : public QLabel {
    Q_OBJECT

  public:
    // Hidden at first; it covers the table's viewport and follows its size.
    explicit TablePlaceholder(QAbstractScrollArea* table);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
