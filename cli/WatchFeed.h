// Watch mode's source of lines: a listener of the registry, which reports each
// change of its lists as it happens. The receive threads only queue the change;
// nothing copies or walks the list, so a record costs the same however many
// devices are stored.
#pragma once

#include "AddressKey.h"
#include "DeviceChange.h"
#include "DeviceSource.h"
#include "HeldAdditions.h"
#include "PendingWatchEvents.h"
#include "WatchEvent.h"

#include <chrono>
#include <cstdint>

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class WatchFeed {
  public:
    // Never destroyed: receive threads call into it until the process ends.
    static WatchFeed& Instance();

    // Call once, before the library starts: listens to the registry from now
    // on, for the rows ListedUnder(withOtherMakers, protocols) lists.
    void Start(bool json, bool withOtherMakers, DeviceSources protocols = kSourceVendor);
    // The registry's listener.
    void Take(const DeviceChange& change);
    // As Take, at the given times (tests pass made-up ones).
    void Take(const DeviceChange& change, HeldAdditions::TimePoint now,
              std::chrono::system_clock::time_point time);
    // The lines of the changes queued since the last call, oldest first, with
    // the new devices whose hold is up at now; all of them with releaseHeld.
    std::vector<std::string> TakeLines(bool releaseHeld = false);
    std::vector<std::string> TakeLines(HeldAdditions::TimePoint now, bool releaseHeld = false);
    // On while the lines cannot be written: queued changes of one device merge.
    void SetMerging(bool merging);
    // How many changes were queued so far (merged ones too).
    std::uint64_t Changes();
    // Readable from when a line waits to be taken until the next TakeLines,
    // so that the front end's wait ends as a change comes; -1 before Start.
    int WakeDescriptor();

  private:
    WatchFeed() = default;
    // Whether a text line is printed for the event; keeps m_Shown.
    bool Shown(const WatchEvent& event);
    // A line now waits: one write per wait, however many changes come.
    void WakeLocked();

    std::mutex m_Mutex;
    bool m_bJson = false;
    bool m_bOtherMakers = false;
    DeviceSources m_Protocols = kSourceVendor;
    // Without the vendor protocols a vendor row is listed while a standard
    // protocol sees its address: the rows listed now, so that a change of
    // their sources comes as an addition or a removal.
    bool m_bTrackListed = false;
    std::unordered_set<EntryKey, EntryKeyHash> m_Listed;
    HeldAdditions m_Held;
    PendingWatchEvents m_Pending;
    std::uint64_t m_nChanges = 0;
    int m_nWake = -1;
    bool m_bWoken = false;
    // Text lines show host, address and type only: the record last printed for
    // each device (list and address), so a change of another field (a second
    // protocol filling in the firmware text) prints no "=". Front end's thread only.
    std::unordered_map<EntryKey, deviceinfo, EntryKeyHash> m_Shown;
};
