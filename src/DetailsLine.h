// The line under the table: what the registry knows of the one selected
// device beyond its row.
#pragma once

#include "ParseOperation.h"

class QLabel;
struct DeviceRow;

class DetailsLine {
  public:
    explicit DetailsLine(QLabel* field) : m_field(field) {}

    // row: null when not exactly one row is selected; captions may be null.
    void show(const DeviceRow* row, const CaptionTable* captions);

  private:
    QLabel* m_field;
};
