// What may keep the search from finding anything, looked at before the
// library takes the ports (the library says nothing when a port or a route is
// missing), and the lines that tell the user when the search found nothing.
#pragma once

#include "ParseOperation.h"

#include "SearchPreflight.h"

#include <QStringList>

#include <vector>

class ReadinessCheck {
  public:
    // Looks, and logs a line for each problem found.
    void check();
    bool empty() const { return m_problems.empty(); }
    // In the language of table, which may be null.
    QStringList lines(const CaptionTable* table) const;

  private:
    std::vector<nasscout::ReadinessProblem> m_problems;
};
