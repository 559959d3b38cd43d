// A new device's "added" waits for the other protocol's record of its address,
// which usually follows within a fraction of a second and brings the fields
// the first one lacks: "added" is then complete and "changed" a real change.
#pragma once

#include "AddressKey.h"
#include "WatchEvent.h"

#include <chrono>
#include <list>
#include <unordered_map>
#include <vector>

class HeldAdditions {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds kHold{700};

    // The events to pass on now (at most one): an addition is held, a change
    // of a held device completes and passes it on, a removal of one drops it.
    std::vector<WatchEvent> Take(const WatchEvent& event, TimePoint now);
    // The held additions whose time is up at now (all with all), oldest first.
    std::vector<WatchEvent> Due(TimePoint now, bool all = false);
    bool Empty() const { return m_Held.empty(); }

  private:
    struct Held {
        WatchEvent event;
        TimePoint until;
    };
    std::list<Held> m_Held;
    std::unordered_map<EntryKey, std::list<Held>::iterator, EntryKeyHash> m_ByKey;
};
