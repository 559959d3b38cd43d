/*
 * Turns the facts a listing reports into one end time. The setters only record: answers and source
 * bits accumulate, first times stick, latest times never move back. Complete() and Deadline() work
 * the result out afresh on each call, so the end can move either way as facts arrive.
 */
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

void ListingEnd::Await(DeviceSources source) { m_awaited |= source; }

void ListingEnd::Reported(DeviceSources source, Clock::time_point at)
{
    // Only the first report counts, so a repeat cannot push m_lastReported, and with it the end,
    // later.
    if (m_reported & source)
        return;
    m_reported |= source;
    m_lastReported = m_lastReported ? std::max(*m_lastReported, at) : at;
}

void ListingEnd::ReportsBy(DeviceSources source, Clock::time_point by) { m_reportsBy[source] = by; }

bool ListingEnd::Complete() const
{
    if ((m_reported & m_awaited) != m_awaited)
        return false;
    // False with nothing awaited, so true here means a report came and Deadline() may dereference
    // m_lastReported.
    if (!m_options.vendor)
        return m_awaited != 0;
    // With nothing expected, anything may still come.
    if (m_devices.empty() && m_targets.empty())
        return false;
    for (uint32_t device : m_devices)
        if (m_answered.count(device) == 0)
            return false;
    for (const AddressRange& target : m_targets) {
        // The lowest answer not below the range decides: for 5 to 9, answers 3 and 7 give 7, which
        // is inside.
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
    if (!m_first)
        return Clock::time_point::max();
    // Without the vendor protocols their searches and answers do not matter:
    // the awaited sources' rows are all in once the last has reported.
    if (!m_options.vendor && Complete())
        return std::max(*m_first, *m_lastReported);
    if (m_moreDue)
        return Clock::time_point::max();
    if (Complete()) {
        // With the first search at 0 s and the last device added at 0.9 s, the end is 1.2 s.
        Clock::time_point end = *m_first + kShortestListing;
        if (m_lastAdded)
            end = std::max(end, *m_lastAdded + kAfterLastAdded);
        if (m_lastReported)
            end = std::max(end, *m_lastReported);
        return end;
    }
    // m_lastSent starts at the clock's epoch, so m_first stands in until a send is recorded. Sends
    // at 0 and 2 s give 5.5 s.
    Clock::time_point end = std::max(*m_first, m_lastSent) + kSearchMx + kAfterMx;
    for (const auto& source : m_reportsBy)
        if ((m_awaited & source.first) && !(m_reported & source.first))
            end = std::max(end, source.second);
    return end;
}

} // namespace nasscout
