#include "PendingWatchEvents.h"

std::optional<WatchEvent::Kind> MergedKind(WatchEvent::Kind pending, WatchEvent::Kind next)
{
    switch (pending) {
    case WatchEvent::Added:
        if (next == WatchEvent::Removed)
            return std::nullopt; // the reader never learns of it
        return WatchEvent::Added;
    case WatchEvent::Changed:
        return next == WatchEvent::Removed ? WatchEvent::Removed : WatchEvent::Changed;
    case WatchEvent::Removed:
        // The reader's last line of the device was not a removal: it is there
        // again, maybe with other values.
        return next == WatchEvent::Removed ? WatchEvent::Removed : WatchEvent::Changed;
    }
    return next;
}

void PendingWatchEvents::SetMerging(bool merging)
{
    if (merging == m_bMerging)
        return;
    m_bMerging = merging;
    m_ByKey.clear();
    if (!merging)
        return;
    std::list<WatchEvent> events;
    events.swap(m_Events);
    for (const WatchEvent& event : events)
        MergeIn(event);
}

void PendingWatchEvents::Add(const WatchEvent& event)
{
    if (m_bMerging)
        MergeIn(event);
    else
        m_Events.push_back(event);
}

std::vector<WatchEvent> PendingWatchEvents::Take()
{
    std::vector<WatchEvent> events(m_Events.begin(), m_Events.end());
    m_Events.clear();
    m_ByKey.clear();
    return events;
}

void PendingWatchEvents::MergeIn(const WatchEvent& event)
{
    const EntryKey key = WatchKey(event.device);
    auto found = m_ByKey.find(key);
    if (found == m_ByKey.end()) {
        m_ByKey.emplace(key, m_Events.insert(m_Events.end(), event));
        return;
    }
    const std::optional<WatchEvent::Kind> kind = MergedKind(found->second->kind, event.kind);
    if (!kind) {
        m_Events.erase(found->second);
        m_ByKey.erase(found);
        return;
    }
    // In the place of the first: the order among devices stays.
    *found->second = WatchEvent{*kind, event.device};
}
