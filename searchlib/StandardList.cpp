/*
 * Stores one entry per address in a hash map, with each source's record in it and a bit mask of
 * those sources. Put and Remove change records and mask together, so a bit is set exactly while
 * its source has a record there.
 */
#include "StandardList.h"

#include <algorithm>

const StandardList::Entry* StandardList::Find(const AddressKey& address) const
{
    auto found = m_Entries.find(address);
    return found == m_Entries.end() ? nullptr : &found->second;
}

DeviceSources StandardList::SourcesAt(const AddressKey& address) const
{
    const Entry* entry = Find(address);
    return entry ? entry->sources : 0;
}

bool StandardList::Put(DeviceSources source, const deviceinfo& record, const AddressKey& address,
                       const DeviceWebPage& web)
{
    auto found = m_Entries.find(address);
    if (found == m_Entries.end()) {
        if (m_Entries.size() >= kCapacity)
            return false;
        found = m_Entries.emplace(address, Entry()).first;
    }
    Entry& entry = found->second;
    // Finds the source's own record or the place to insert one, keeping the order by bit. With
    // sources 1 and 4 present, 2 goes in before 4, and another 4 replaces its record.
    auto at = std::find_if(entry.records.begin(), entry.records.end(),
                           [source](const auto& item) { return item.first >= source; });
    if (at != entry.records.end() && at->first == source)
        at->second = record;
    else
        entry.records.insert(at, std::make_pair(source, record));
    entry.sources |= source;
    // An empty page clears the stored one only if this source gave it; another source's page
    // stays.
    if (!web.empty() || entry.webFrom == source) {
        entry.web = web;
        entry.webFrom = web.empty() ? 0 : source;
    }
    return true;
}

bool StandardList::Remove(DeviceSources source, const AddressKey& address)
{
    auto found = m_Entries.find(address);
    if (found == m_Entries.end() || !(found->second.sources & source))
        return false;
    Entry& entry = found->second;
    entry.records.erase(std::remove_if(entry.records.begin(), entry.records.end(),
                                       [source](const auto& item) { return item.first == source; }),
                        entry.records.end());
    entry.sources &= ~source;
    if (entry.webFrom == source) {
        entry.web = DeviceWebPage();
        entry.webFrom = 0;
    }
    // Row() reads the first record, so an entry must not remain without one.
    if (entry.records.empty())
        m_Entries.erase(found);
    return true;
}
