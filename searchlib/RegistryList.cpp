/*
 * Holds device records in parallel vectors, where one position means the same entry in each of
 * them. A hash index leads from address to position, and a doubly linked list, built of positions
 * in m_Prev and m_Next, orders the entries from the one seen longest ago to the latest. Merge, its
 * shorter form and MarkSeen move an entry to the back of that order; a full list gives up the
 * front one. Whatever shifts positions must correct the vectors, the links, both list ends and the
 * index together.
 */
#include "RegistryList.h"

#include "DeviceMerge.h"

#include <cstring>
#include <utility>

namespace {

constexpr int32_t kAnswerType = 1;

// As MergeDeviceRecord tells another device at the same address.
bool OtherDevice(const deviceinfo& entry, const deviceinfo& record)
{
    // An empty id on either side proves nothing, so only two different non-empty ids mean another
    // device. The comparison stops at 32 bytes, the field's size, so it needs no terminator.
    return entry.id[0] != '\0' && record.id[0] != '\0' && std::strncmp(entry.id, record.id, 32) != 0;
}

} // namespace

RegistryList::MergeResult RegistryList::Merge(const deviceinfo& record, const AddressKey& address, long round,
                                              TimePoint now, deviceinfo& after, deviceinfo& removed)
{
    auto found = m_IpIndex.find(address);
    if (found == m_IpIndex.end()) {
        const bool answered = record.type == kAnswerType;
        if (m_Records.size() >= kCapacity) {
            // The new device takes the oldest entry's position: nothing behind
            // it moves.
            const std::size_t oldest = m_Oldest;
            // Copied out first: the position is overwritten below, and the index key to release is
            // made from this copy's address.
            removed = m_Records[oldest];
            // A flood replaces entries on every datagram: the node is reused,
            // so that costs no allocation.
            Index::node_type node = m_IpIndex.extract(AddressKey::Of(removed.ip));
            // A key in the map is const; it may be changed only while its node is extracted.
            node.key() = address;
            node.mapped() = oldest;
            m_IpIndex.insert(std::move(node));
            m_Records[oldest] = record;
            m_LastRound[oldest] = round;
            m_LastSeen[oldest] = now;
            m_Answered[oldest] = answered;
            Touch(oldest);
            after = record;
            return MergeResult::AddedInPlaceOfOldest;
        }
        const std::size_t position = m_Records.size();
        m_IpIndex.emplace(address, position);
        m_Records.push_back(record);
        m_LastRound.push_back(round);
        m_LastSeen.push_back(now);
        m_Answered.push_back(answered);
        // Placeholders that give the new position its slots, because LinkBack writes to them by
        // index.
        m_Prev.push_back(kNone);
        m_Next.push_back(kNone);
        LinkBack(position);
        after = record;
        return MergeResult::Added;
    }
    std::size_t position = found->second;
    const bool answered = record.type == kAnswerType;
    // Must run before the merge below, which may overwrite the entry's id. With an answered entry
    // of id A, a notice from A leaves the mark set, while a notice from id B clears it until B
    // itself answers.
    m_Answered[position] =
        OtherDevice(m_Records[position], record) ? answered : (m_Answered[position] || answered);
    bool changed = MergeDeviceRecord(m_Records[position], record);
    m_LastRound[position] = round;
    m_LastSeen[position] = now;
    Touch(position);
    after = m_Records[position];
    return changed ? MergeResult::Changed : MergeResult::Unchanged;
}

RegistryList::MergeResult RegistryList::MergeIfListUnchanged(const deviceinfo& record,
                                                             const AddressKey& address, long round,
                                                             TimePoint now)
{
    auto found = m_IpIndex.find(address);
    if (found == m_IpIndex.end())
        return MergeResult::Changed;
    std::size_t position = found->second;
    if (!MergeIfTextsUnchanged(m_Records[position], record))
        return MergeResult::Changed;
    m_Answered[position] = m_Answered[position] || record.type == kAnswerType;
    m_LastRound[position] = round;
    m_LastSeen[position] = now;
    Touch(position);
    return MergeResult::Unchanged;
}

// The id check keeps a removal meant for an earlier device from taking away a different one now at
// the address. Two empty ids count as equal.
bool RegistryList::RemoveIfSameId(const char (&ip)[32], const char (&id)[32], deviceinfo& removed)
{
    auto found = m_IpIndex.find(AddressKey::Of(ip));
    if (found == m_IpIndex.end())
        return false;
    std::size_t position = found->second;
    if (std::strncmp(m_Records[position].id, id, 32) != 0)
        return false;
    removed = m_Records[position];
    EraseAt(position);
    return true;
}

void RegistryList::MarkSeen(const AddressKey& address, long round, TimePoint now)
{
    // Most runs keep no other makers: that list stays empty.
    if (m_IpIndex.empty())
        return;
    auto found = m_IpIndex.find(address);
    if (found == m_IpIndex.end())
        return;
    m_LastRound[found->second] = round;
    m_LastSeen[found->second] = now;
    Touch(found->second);
}

// The bound is inclusive: with lastRound 3, an entry last seen in round 3 is listed and one seen
// in round 4 is not. The flag accepted is only copied into the results, as the list does not know
// which of the registry's lists it is.
void RegistryList::Silent(long lastRound, bool accepted, std::vector<SilentDevice>& out) const
{
    for (std::size_t i = 0; i < m_Records.size(); ++i)
        if (m_LastRound[i] <= lastRound)
            out.push_back(SilentDevice{m_Records[i], accepted, m_LastSeen[i]});
}

// Compacts the vectors in one pass, then rebuilds links and index. With rounds 5, 2, 6, 1 and
// lastRound 2, positions 0 and 2 stay and become 0 and 1, and the other two records go to removed.
void RegistryList::RemoveSilent(long lastRound, std::vector<deviceinfo>& removed)
{
    // Where each kept entry moves to; kNone for those that go.
    std::vector<std::size_t> moved(m_Records.size(), kNone);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_Records.size(); ++i) {
        if (m_LastRound[i] <= lastRound) {
            removed.push_back(m_Records[i]);
            continue;
        }
        // kept is never greater than i, so this overwrites no entry that is still to be read.
        m_Records[kept] = m_Records[i];
        m_LastRound[kept] = m_LastRound[i];
        m_LastSeen[kept] = m_LastSeen[i];
        m_Answered[kept] = m_Answered[i];
        moved[i] = kept;
        ++kept;
    }
    // Nothing went, so each entry was copied onto itself and the links and index still hold.
    if (kept == m_Records.size())
        return;
    // The kept entries keep their seen order, at their new positions.
    std::vector<std::size_t> order;
    order.reserve(kept);
    // The old links must be walked before they are reset below; they are the only record of the
    // seen order.
    for (std::size_t old = m_Oldest; old != kNone; old = m_Next[old])
        if (moved[old] != kNone)
            order.push_back(moved[old]);
    m_Prev.assign(kept, kNone);
    m_Next.assign(kept, kNone);
    m_Oldest = kNone;
    m_Latest = kNone;
    for (std::size_t position : order)
        LinkBack(position);
    m_Records.resize(kept);
    m_LastRound.resize(kept);
    m_LastSeen.resize(kept);
    m_Answered.resize(kept);
    Reindex();
}

void RegistryList::Clear(std::vector<deviceinfo>& removed)
{
    removed.insert(removed.end(), m_Records.begin(), m_Records.end());
    m_Records.clear();
    m_LastRound.clear();
    m_LastSeen.clear();
    m_Answered.clear();
    m_Prev.clear();
    m_Next.clear();
    m_Oldest = kNone;
    m_Latest = kNone;
    m_IpIndex.clear();
}

void RegistryList::Answered(std::vector<deviceinfo>& out) const
{
    for (std::size_t i = 0; i < m_Records.size(); ++i)
        if (m_Answered[i])
            out.push_back(m_Records[i]);
}

void RegistryList::Touch(std::size_t position)
{
    // The usual repeat is the device seen last.
    if (position == m_Latest)
        return;
    // Unlinking comes first, since LinkBack overwrites this entry's links and its neighbours would
    // otherwise keep pointing at it.
    Unlink(position);
    LinkBack(position);
}

void RegistryList::Unlink(std::size_t position)
{
    // A missing neighbour means the entry stands at that end of the order, so m_Oldest or m_Latest
    // is updated in place of the neighbour's link.
    const std::size_t prev = m_Prev[position];
    const std::size_t next = m_Next[position];
    (prev == kNone ? m_Oldest : m_Next[prev]) = next;
    (next == kNone ? m_Latest : m_Prev[next]) = prev;
    m_Prev[position] = kNone;
    m_Next[position] = kNone;
}

void RegistryList::LinkBack(std::size_t position)
{
    // On an empty order m_Latest is kNone, and the entry becomes the oldest as well as the latest.
    m_Prev[position] = m_Latest;
    m_Next[position] = kNone;
    (m_Latest == kNone ? m_Oldest : m_Next[m_Latest]) = position;
    m_Latest = position;
}

void RegistryList::EraseAt(std::size_t position)
{
    // The entries behind it move up by one and keep their order.
    m_IpIndex.erase(AddressKey::Of(m_Records[position].ip));
    // Done while positions are still the old ones; afterwards no link names this position, so the
    // shift below has only larger ones to correct.
    Unlink(position);
    auto offset = static_cast<std::ptrdiff_t>(position);
    m_Records.erase(m_Records.begin() + offset);
    m_LastRound.erase(m_LastRound.begin() + offset);
    m_LastSeen.erase(m_LastSeen.begin() + offset);
    m_Answered.erase(m_Answered.begin() + offset);
    m_Prev.erase(m_Prev.begin() + offset);
    m_Next.erase(m_Next.begin() + offset);
    // After erasing position 2, a link to 3 becomes 2 and a link to 1 stays. kNone is the largest
    // value of its type and would pass the comparison, so it is tested for separately.
    auto moveUp = [position](std::size_t& link) {
        if (link != kNone && link > position)
            --link;
    };
    for (std::size_t i = 0; i < m_Prev.size(); ++i) {
        moveUp(m_Prev[i]);
        moveUp(m_Next[i]);
    }
    moveUp(m_Oldest);
    moveUp(m_Latest);
    // The index holds positions too and needs the same shift, which makes each erase a walk of the
    // whole list.
    for (auto& entry : m_IpIndex)
        if (entry.second > position)
            --entry.second;
}

void RegistryList::Reindex()
{
    m_IpIndex.clear();
    for (std::size_t i = 0; i < m_Records.size(); ++i)
        m_IpIndex.emplace(AddressKey::Of(m_Records[i].ip), i);
}
