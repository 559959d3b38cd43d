// The registry's rows of the standard protocols (DNS-SD): at most one per
// address, holding each source's record of it. A source says what it lists
// and takes it away itself (a row lives while the source lists it), so there
// is no expiry here. Not locked: the registry holds its list lock around
// every call.
#pragma once

#include "AddressKey.h"
#include "DeviceRecord.h"
#include "DeviceSource.h"
#include "DeviceWebPage.h"

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

class StandardList {
  public:
    // As the vendor lists: a flood of announced addresses must not grow it
    // without end. A full list takes no new address (its sources keep theirs).
    static constexpr std::size_t kCapacity = 4096;

    struct Entry {
        DeviceSources sources = 0;
        // By source, lowest bit first; the row shows the first one's record.
        std::vector<std::pair<DeviceSources, deviceinfo>> records;
        const deviceinfo& Row() const { return records.front().second; }
        // The web page the source webFrom announced last; empty: none.
        DeviceWebPage web;
        DeviceSources webFrom = 0;
    };

    // The entry at this address, or null.
    const Entry* Find(const AddressKey& address) const;
    DeviceSources SourcesAt(const AddressKey& address) const;
    // The source's record of its address replaces the one it had there, and
    // its web page (none: the one it gave before goes). False, with nothing
    // stored, for a new address on a full list.
    bool Put(DeviceSources source, const deviceinfo& record, const AddressKey& address,
             const DeviceWebPage& web = {});
    // Takes the source's record away; the entry goes with its last one. False
    // when the source had none there.
    bool Remove(DeviceSources source, const AddressKey& address);
    const std::unordered_map<AddressKey, Entry, AddressKeyHash>& Entries() const { return m_Entries; }

  private:
    std::unordered_map<AddressKey, Entry, AddressKeyHash> m_Entries;
};
