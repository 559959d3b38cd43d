// Searches sent straight to addresses (given ones, ranges, remembered devices)
// from the event loop, at a bounded rate, so a wide range neither floods the
// network nor freezes the window. Every send runs on the window's thread, as
// every other call into the library does.
#pragma once

#include "AddressSweep.h"
#include "SearchTargets.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class AddressSearch : public QObject {
    Q_OBJECT

  public:
    explicit AddressSearch(QObject* parent = nullptr);

    // Queues these addresses, one pass, behind those still waiting.
    void search(const std::vector<nasscout::AddressRange>& ranges);
    // Passes queued that are not wholly sent yet.
    std::size_t passesWaiting() const { return m_passRanges.size(); }
    uint64_t sent() const { return m_sent; }

  private:
    void sendDue();

    std::deque<nasscout::AddressRange> m_pending;
    std::deque<std::size_t> m_passRanges; // ranges of each pass still in m_pending
    std::optional<nasscout::SweepSchedule> m_schedule;
    QTimer m_timer;
    uint64_t m_sent = 0;
};
