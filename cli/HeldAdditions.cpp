#include "HeldAdditions.h"

#include "PendingWatchEvents.h"

std::vector<WatchEvent> HeldAdditions::Take(const WatchEvent& event, TimePoint now)
{
    const EntryKey key = WatchKey(event.device);
    auto found = m_ByKey.find(key);
    if (found == m_ByKey.end()) {
        if (event.kind != WatchEvent::Added)
            return {event};
        m_ByKey.emplace(key, m_Held.insert(m_Held.end(), Held{event, now + kHold}));
        return {};
    }
    WatchEvent held = found->second->event;
    m_Held.erase(found->second);
    m_ByKey.erase(found);
    if (event.kind == WatchEvent::Removed)
        return {}; // gone before anyone learnt of it
    // Dated by the first record: that is when the device appeared.
    held.device = event.device;
    return {held};
}

std::vector<WatchEvent> HeldAdditions::Due(TimePoint now, bool all)
{
    std::vector<WatchEvent> due;
    // Held in the order of their first records, so their times are in order too.
    while (!m_Held.empty() && (all || m_Held.front().until <= now)) {
        due.push_back(m_Held.front().event);
        m_ByKey.erase(WatchKey(m_Held.front().event.device));
        m_Held.pop_front();
    }
    return due;
}
