#include "RegistryList.h"

#include "DeviceMerge.h"

#include <cstring>
#include <utility>

namespace {

constexpr int32_t kAnswerType = 1;

// As MergeDeviceRecord tells another device at the same address.
bool OtherDevice(const deviceinfo& entry, const deviceinfo& record)
{
    return entry.id[0] != '\0' && record.id[0] != '\0' && std::strncmp(entry.id, record.id, 32) != 0;
}

} // namespace

RegistryList::MergeResult RegistryList::Merge(const deviceinfo& record, const AddressKey& address, long round,
                                              TimePoint now, deviceinfo& after, deviceinfo& removed)
{
    auto found = m_IpIndex.find(address);
    if (found == m_IpIndex.end()) {
        MergeResult result = MergeResult::Added;
        if (m_Records.size() >= kCapacity) {
            std::size_t oldest = OldestPosition();
            removed = m_Records[oldest];
            // A flood replaces entries on every datagram: the node and the
            // vectors' room are reused, so that costs no allocation.
            Index::node_type node = ExtractAt(oldest);
            node.key() = address;
            node.mapped() = m_Records.size();
            m_IpIndex.insert(std::move(node));
            result = MergeResult::AddedInPlaceOfOldest;
        } else {
            m_IpIndex.emplace(address, m_Records.size());
        }
        m_Records.push_back(record);
        m_LastRound.push_back(round);
        m_LastSeen.push_back(now);
        m_Answered.push_back(record.type == kAnswerType);
        after = record;
        return result;
    }
    std::size_t position = found->second;
    const bool answered = record.type == kAnswerType;
    m_Answered[position] =
        OtherDevice(m_Records[position], record) ? answered : (m_Answered[position] || answered);
    bool changed = MergeDeviceRecord(m_Records[position], record);
    m_LastRound[position] = round;
    m_LastSeen[position] = now;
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
    return MergeResult::Unchanged;
}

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
}

void RegistryList::Silent(long lastRound, bool accepted, std::vector<SilentDevice>& out) const
{
    for (std::size_t i = 0; i < m_Records.size(); ++i)
        if (m_LastRound[i] <= lastRound)
            out.push_back(SilentDevice{m_Records[i], accepted, m_LastSeen[i]});
}

void RegistryList::RemoveSilent(long lastRound, std::vector<deviceinfo>& removed)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_Records.size(); ++i) {
        if (m_LastRound[i] <= lastRound) {
            removed.push_back(m_Records[i]);
            continue;
        }
        m_Records[kept] = m_Records[i];
        m_LastRound[kept] = m_LastRound[i];
        m_LastSeen[kept] = m_LastSeen[i];
        m_Answered[kept] = m_Answered[i];
        ++kept;
    }
    if (kept == m_Records.size())
        return;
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
    m_IpIndex.clear();
}

void RegistryList::Answered(std::vector<deviceinfo>& out) const
{
    for (std::size_t i = 0; i < m_Records.size(); ++i)
        if (m_Answered[i])
            out.push_back(m_Records[i]);
}

std::size_t RegistryList::OldestPosition() const
{
    std::size_t oldest = 0;
    for (std::size_t i = 1; i < m_LastSeen.size(); ++i)
        if (m_LastSeen[i] < m_LastSeen[oldest])
            oldest = i;
    return oldest;
}

RegistryList::Index::node_type RegistryList::ExtractAt(std::size_t position)
{
    // The entries behind it move up by one and keep their order.
    Index::node_type node = m_IpIndex.extract(AddressKey::Of(m_Records[position].ip));
    auto offset = static_cast<std::ptrdiff_t>(position);
    m_Records.erase(m_Records.begin() + offset);
    m_LastRound.erase(m_LastRound.begin() + offset);
    m_LastSeen.erase(m_LastSeen.begin() + offset);
    m_Answered.erase(m_Answered.begin() + offset);
    for (auto& entry : m_IpIndex)
        if (entry.second > position)
            --entry.second;
    return node;
}

void RegistryList::Reindex()
{
    m_IpIndex.clear();
    for (std::size_t i = 0; i < m_Records.size(); ++i)
        m_IpIndex.emplace(AddressKey::Of(m_Records[i].ip), i);
}
