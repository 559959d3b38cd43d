// One of the registry's lists: entries in order of first acceptance (a device
// that takes the place of the oldest stands where it stood), at most one per
// address, each with the search round and the time it was last answered
// for, and whether a search answer (type 1) came for it. Not locked: the
// registry holds its list lock around every call.
#pragma once

#include "AddressKey.h"
#include "DeviceRecord.h"
#include "SilentDevice.h"

#include <chrono>
#include <cstddef>
#include <unordered_map>
#include <vector>

class RegistryList {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Like Avahi's cache: a flood of forged addresses must not grow the list
    // (and the memory behind it) without end.
    static constexpr std::size_t kCapacity = 4096;

    // AddedInPlaceOfOldest: put in the position of the entry answered for
    // longest ago, which was removed to make room.
    enum class MergeResult { Added, AddedInPlaceOfOldest, Changed, Unchanged };

    // Merges the record (whose address field gives `address`) into the entry of
    // its address, or appends it when there is none. On a full list the entry
    // with the oldest last-seen time (the one answered for first on a tie)
    // gives way and the record takes its position: a flood of forged addresses
    // cannot keep a real device out for longer than it keeps the list full.
    // `after` receives the entry, `removed` the entry that gave way.
    MergeResult Merge(const deviceinfo& record, const AddressKey& address, long round, TimePoint now,
                      deviceinfo& after, deviceinfo& removed);
    // What Merge does for a record that keeps its entry's texts (only type,
    // ttl and the seen-mark change): returns Unchanged. For any other record
    // Changed, and nothing is done.
    MergeResult MergeIfListUnchanged(const deviceinfo& record, const AddressKey& address, long round,
                                     TimePoint now);
    // Removes the entry at this address if it carries this id.
    bool RemoveIfSameId(const char (&ip)[32], const char (&id)[32], deviceinfo& removed);
    // The entry at this address, if any, was answered for now.
    void MarkSeen(const AddressKey& address, long round, TimePoint now);
    // Entries last answered for in round `lastRound` or before.
    void Silent(long lastRound, bool accepted, std::vector<SilentDevice>& out) const;
    void RemoveSilent(long lastRound, std::vector<deviceinfo>& removed);
    void Clear(std::vector<deviceinfo>& removed);

    const std::vector<deviceinfo>& Records() const { return m_Records; }
    // The entry at this address, or null.
    const deviceinfo* Find(const AddressKey& address) const
    {
        auto found = m_IpIndex.find(address);
        return found == m_IpIndex.end() ? nullptr : &m_Records[found->second];
    }
    // The entries a search answer came for since they were added (or since
    // another device took the address). Merges overwrite type, so the entry's
    // own type cannot tell.
    void Answered(std::vector<deviceinfo>& out) const;

  private:
    using Index = std::unordered_map<AddressKey, std::size_t, AddressKeyHash>;

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // The entry was answered for now: it moves to the back of the seen order.
    void Touch(std::size_t position);
    void Unlink(std::size_t position);
    void LinkBack(std::size_t position);
    // Removes the entry; the entries behind it move up by one.
    void EraseAt(std::size_t position);
    void Reindex();

    std::vector<deviceinfo> m_Records;
    std::vector<long> m_LastRound;     // beside m_Records, same positions
    std::vector<TimePoint> m_LastSeen; // beside m_Records, same positions
    std::vector<char> m_Answered;      // beside m_Records, same positions
    // Positions from the one answered for longest ago to the latest: a full
    // list finds the entry that gives way without a walk of the list. Seen
    // times only grow (one clock, read under the registry's lock), so this is
    // also the order of last-seen times.
    std::vector<std::size_t> m_Prev; // beside m_Records, same positions
    std::vector<std::size_t> m_Next; // beside m_Records, same positions
    std::size_t m_Oldest = kNone;
    std::size_t m_Latest = kNone;
    // Position of the entry holding each address, so a record finds its entry
    // without a walk of the list.
    Index m_IpIndex;
};
