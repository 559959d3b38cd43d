#include "ListingEnd.h"

#include <algorithm>

namespace nasscout {

void ListingEnd::Expect(std::vector<uint32_t> devices, std::vector<AddressRange> targets)
{
    m_devices = std::move(devices);
    m_targets = std::move(targets);
}

void ListingEnd::Started(Clock::time_point at)
{
    if (!m_first)
        m_first = at;
}

void ListingEnd::Sent(Clock::time_point last, bool more)
{
    m_lastSent = std::max(m_lastSent, last);
    m_moreDue = more;
}

void ListingEnd::Swept(Clock::time_point at)
{
    if (!m_swept)
        m_swept = at;
}

void ListingEnd::Added(uint32_t address, Clock::time_point at)
{
    m_answered.insert(address);
    m_lastAdded = m_lastAdded ? std::max(*m_lastAdded, at) : at;
}

bool ListingEnd::Complete() const
{
    // With nothing expected, anything may still come.
    if (m_devices.empty() && m_targets.empty())
        return false;
    for (uint32_t device : m_devices)
        if (m_answered.count(device) == 0)
            return false;
    for (const AddressRange& target : m_targets) {
        const auto inside = m_answered.lower_bound(target.first);
        if (inside == m_answered.end() || *inside > target.last)
            return false;
    }
    return true;
}

ListingEnd::Clock::time_point ListingEnd::Deadline() const
{
    if (m_options.rows > 0 && m_rows >= m_options.rows)
        return Clock::time_point::min();
    if (m_options.listen)
        return m_swept ? *m_swept + *m_options.listen : Clock::time_point::max();
    if (!m_first || m_moreDue)
        return Clock::time_point::max();
    if (Complete())
        return std::max(*m_first + kShortestListing, *m_lastAdded + kAfterLastAdded);
    return std::max(*m_first, m_lastSent) + kSearchMx + kAfterMx;
}

} // namespace nasscout
