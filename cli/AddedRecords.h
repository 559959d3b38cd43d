// The registry's changes while a one-shot listing runs, as its end rule needs
// them: each record that added a device, with its address and when it came,
// and whether anything changed since the last look.
#pragma once

#include "ListingEnd.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class CDeviceSearchInterface;

class AddedRecords {
  public:
    using Clock = std::chrono::steady_clock;

    // Listens from now until destroyed.
    explicit AddedRecords(CDeviceSearchInterface& registry);
    ~AddedRecords();
    AddedRecords(const AddedRecords&) = delete;
    AddedRecords& operator=(const AddedRecords&) = delete;

    // Tells end of the additions since the last call; true when any change
    // came meanwhile (the rows may have moved).
    bool TellSince(nasscout::ListingEnd& end);

  private:
    CDeviceSearchInterface& m_registry;
    int m_listener = 0;
    std::mutex m_mutex; // the receive threads report, the listing's thread takes
    std::vector<std::pair<uint32_t, Clock::time_point>> m_added;
    bool m_changed = false;
};
