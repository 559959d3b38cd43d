#include "WatchTracker.h"

#include <cstring>

namespace {

bool SameDevice(const ListedDevice& a, const ListedDevice& b)
{
    return a.accepted == b.accepted && std::strncmp(a.record.ip, b.record.ip, 32) == 0;
}

bool SameTexts(const deviceinfo& a, const deviceinfo& b)
{
    return std::strncmp(a.id, b.id, 32) == 0 && std::strncmp(a.ip, b.ip, 32) == 0 &&
           std::strncmp(a.host, b.host, 32) == 0 && std::strncmp(a.product, b.product, 32) == 0 &&
           std::strncmp(a.extra, b.extra, 32) == 0 &&
           std::strncmp(a.serverVersion, b.serverVersion, 32) == 0 &&
           std::strncmp(a.factory, b.factory, 32) == 0;
}

const ListedDevice* Find(const DeviceListing& listing, const ListedDevice& device)
{
    for (const ListedDevice& entry : listing)
        if (SameDevice(entry, device))
            return &entry;
    return nullptr;
}

} // namespace

std::vector<WatchEvent> WatchTracker::Update(const DeviceListing& now)
{
    std::vector<WatchEvent> events;
    for (const ListedDevice& old : m_Previous)
        if (Find(now, old) == nullptr)
            events.push_back(WatchEvent{WatchEvent::Removed, old});
    for (const ListedDevice& device : now) {
        const ListedDevice* old = Find(m_Previous, device);
        if (old == nullptr)
            events.push_back(WatchEvent{WatchEvent::Added, device});
        else if (!SameTexts(old->record, device.record))
            events.push_back(WatchEvent{WatchEvent::Changed, device});
    }
    m_Previous = now;
    return events;
}
