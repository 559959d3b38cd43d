/*
 * Compares a new listing with the copy kept from the last call and returns the differences as
 * events. Both lists are indexed by key, one to find what is gone, the other to find what is new
 * or altered. The first Update has an empty m_Previous, so it reports its whole listing as Added.
 */
#include "WatchTracker.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// A device's identity in the listing: whether it is accepted, and its address.
std::string Key(const ListedDevice& device)
{
    // The flag is one fixed character, so it cannot run into the address; strnlen stops at 32
    // bytes if there is no NUL.
    return std::string(device.accepted ? "1" : "0") +
           std::string(device.record.ip, strnlen(device.record.ip, 32));
}

using Index = std::unordered_map<std::string, const ListedDevice*>;

// Looked up by key, so that an update costs the same for every device of a long list.
Index MakeIndex(const DeviceListing& listing)
{
    Index index;
    index.reserve(listing.size());
    // Of two entries with one key, emplace keeps the first. The pointers lead into listing, which
    // must outlive the index unchanged.
    for (const ListedDevice& entry : listing)
        index.emplace(Key(entry), &entry);
    return index;
}

bool SameTexts(const deviceinfo& a, const deviceinfo& b)
{
    return std::strncmp(a.id, b.id, 32) == 0 && std::strncmp(a.ip, b.ip, 32) == 0 &&
           std::strncmp(a.host, b.host, 32) == 0 && std::strncmp(a.product, b.product, 32) == 0 &&
           std::strncmp(a.extra, b.extra, 32) == 0 &&
           std::strncmp(a.serverVersion, b.serverVersion, 32) == 0 &&
           std::strncmp(a.factory, b.factory, 32) == 0;
}

const ListedDevice* Find(const Index& index, const ListedDevice& device)
{
    auto found = index.find(Key(device));
    return found == index.end() ? nullptr : found->second;
}

} // namespace

std::vector<WatchEvent> WatchTracker::Update(const DeviceListing& now)
{
    std::vector<WatchEvent> events;
    const Index current = MakeIndex(now);
    const Index previous = MakeIndex(m_Previous);
    // A device whose accepted flag flips has a new key, so it comes as Removed and then as Added.
    for (const ListedDevice& old : m_Previous)
        if (Find(current, old) == nullptr)
            events.push_back(WatchEvent{WatchEvent::Removed, old});
    for (const ListedDevice& device : now) {
        const ListedDevice* old = Find(previous, device);
        if (old == nullptr)
            events.push_back(WatchEvent{WatchEvent::Added, device});
        else if (!SameTexts(old->record, device.record))
            events.push_back(WatchEvent{WatchEvent::Changed, device});
    }
    // Done last: previous points into m_Previous, and the assignment may invalidate those
    // pointers.
    m_Previous = now;
    return events;
}
