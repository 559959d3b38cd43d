// The watch events not yet printed, oldest first. While the reader of the
// lines does not keep up, the events of one device merge into one, so what
// waits is bounded by the number of devices, not by how long the reader stalls.
#pragma once

#include "AddressKey.h"
#include "WatchEvent.h"

#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

// The device's key in the front end's lists: the registry entry it shows.
inline EntryKey WatchKey(const ListedDevice& device) { return EntryKey::Of(device.record, device.accepted); }

// What one pending event of a device and a later one of the same device come
// to: added then changed is added with the latest record, added then removed
// is nothing, changed then removed is removed, changed then changed the
// latest, removed then added a change (the reader still has the device).
std::optional<WatchEvent::Kind> MergedKind(WatchEvent::Kind pending, WatchEvent::Kind next);

class PendingWatchEvents {
  public:
    // Off: every event waits as its own line. On: the events waiting now and
    // every later one merge per device.
    void SetMerging(bool merging);
    void Add(const WatchEvent& event);
    // Everything waiting, oldest first; leaves nothing.
    std::vector<WatchEvent> Take();
    std::size_t Size() const { return m_Events.size(); }

  private:
    void MergeIn(const WatchEvent& event);

    bool m_bMerging = false;
    std::list<WatchEvent> m_Events;
    // While merging: each device's one waiting event.
    std::unordered_map<EntryKey, std::list<WatchEvent>::iterator, EntryKeyHash> m_ByKey;
};
