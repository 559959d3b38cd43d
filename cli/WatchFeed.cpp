/*
 * Turns registry changes into watch lines. Take, the registry's listener, filters a change, passes
 * vendor rows through m_Held and others straight to m_Pending, and wakes the front end through an
 * eventfd. TakeLines empties m_Pending under the same mutex and formats the lines after releasing
 * it. m_Mutex guards the queues, the options and the wake state but not m_Shown, so text lines
 * must be taken on one thread.
 */
#include "WatchFeed.h"

#include "DeviceListing.h"
#include "DeviceSearchInterface.h"
#include "WatchLine.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>

namespace {

bool SameShownTexts(const deviceinfo& a, const deviceinfo& b)
{
    return std::strncmp(a.host, b.host, 32) == 0 && std::strncmp(a.ip, b.ip, 32) == 0 &&
           std::strncmp(a.product, b.product, 32) == 0;
}

} // namespace

WatchFeed& WatchFeed::Instance()
{
    static WatchFeed* instance = new WatchFeed;
    return *instance;
}

void WatchFeed::Start(bool json, bool withOtherMakers, DeviceSources protocols)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bJson = json;
        m_bOtherMakers = withOtherMakers;
        m_Protocols = protocols;
        m_bTrackListed = !(protocols & kSourceVendor);
        if (m_nWake < 0)
            m_nWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    // Added after the options and the eventfd are set, so the first change finds them ready. The
    // lock is released before this: Take locks the same mutex, which one thread cannot lock twice.
    CDeviceSearchInterface::GetInstance().AddChangeListener(
        [this](const DeviceChange& change) { Take(change); });
}

void WatchFeed::Take(const DeviceChange& change)
{
    Take(change, std::chrono::steady_clock::now(), std::chrono::system_clock::now());
}

void WatchFeed::Take(const DeviceChange& change, HeldAdditions::TimePoint now,
                     std::chrono::system_clock::time_point time)
{
    // Indexed by change.kind, so the order here must match that enum's values.
    static const WatchEvent::Kind kKinds[] = {WatchEvent::Added, WatchEvent::Changed, WatchEvent::Removed};
    std::lock_guard<std::mutex> lock(m_Mutex);
    WatchEvent event{kKinds[static_cast<int>(change.kind)],
                     ListedDevice{change.record, change.accepted, change.sources}, time};
    const bool listed = ListedUnder(event.device, m_bOtherMakers, m_Protocols);
    if (m_bTrackListed) {
        const EntryKey key = WatchKey(event.device);
        const bool was = m_Listed.count(key) != 0;
        const bool is = listed && event.kind != WatchEvent::Removed;
        // A row listed neither before nor now is dropped, or a removal could name a device the
        // reader never saw. Below, a Changed event goes out as Added when it brings the row into
        // the list, and as Removed when it takes it out.
        if (!was && !is)
            return;
        if (is && !was) {
            m_Listed.insert(key);
            event.kind = WatchEvent::Added;
        } else if (was && !is) {
            m_Listed.erase(key);
            event.kind = WatchEvent::Removed;
        }
    } else if (!listed) {
        return;
    }
    // m_Held.Take returns the events that may pass now, perhaps none; a held one comes out later
    // through Due in TakeLines.
    if (event.device.sources & kSourceVendor) {
        for (const WatchEvent& passed : m_Held.Take(event, now)) {
            m_Pending.Add(passed);
            WakeLocked();
        }
    } else {
        // A standard protocol's row comes whole: nothing to wait for.
        m_Pending.Add(event);
        WakeLocked();
    }
    // Counts a held change at once, before its line is due; changes filtered out above have
    // already returned.
    ++m_nChanges;
}

std::vector<std::string> WatchFeed::TakeLines(bool releaseHeld)
{
    return TakeLines(std::chrono::steady_clock::now(), releaseHeld);
}

std::vector<std::string> WatchFeed::TakeLines(HeldAdditions::TimePoint now, bool releaseHeld)
{
    std::vector<WatchEvent> events;
    bool json = false;
    bool marks = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const WatchEvent& due : m_Held.Due(now, releaseHeld))
            m_Pending.Add(due);
        events = m_Pending.Take();
        // The read resets the eventfd to zero. Flag and counter change under the lock together, so
        // a change that comes afterwards writes again and wakes the next wait.
        if (m_bWoken) {
            std::uint64_t count = 0;
            // Nonblocking; a failed read leaves it readable, which costs a turn.
            if (read(m_nWake, &count, sizeof count) == sizeof count)
                m_bWoken = false;
        }
        json = m_bJson;
        marks = MarksRows(m_bOtherMakers, m_Protocols);
    }
    // Formatted here, on the front end's thread, not on a receive thread.
    std::vector<std::string> lines;
    lines.reserve(events.size());
    for (const WatchEvent& event : events) {
        // JSON prints each event, even when the shown texts are the same, and leaves m_Shown
        // untouched.
        if (!json && !Shown(event))
            continue;
        lines.push_back(FormatWatchLine(event, json, marks));
    }
    return lines;
}

void WatchFeed::SetMerging(bool merging)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Pending.SetMerging(merging);
}

std::uint64_t WatchFeed::Changes()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nChanges;
}

bool WatchFeed::Shown(const WatchEvent& event)
{
    const EntryKey key = WatchKey(event.device);
    switch (event.kind) {
    case WatchEvent::Added:
        m_Shown[key] = event.device.record;
        return true;
    case WatchEvent::Removed:
        m_Shown.erase(key);
        return true;
    case WatchEvent::Changed:
        break;
    }
    auto found = m_Shown.find(key);
    if (found != m_Shown.end() && SameShownTexts(found->second, event.device.record))
        return false;
    m_Shown[key] = event.device.record;
    return true;
}

int WatchFeed::WakeDescriptor()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nWake;
}

void WatchFeed::WakeLocked()
{
    if (m_bWoken || m_nWake < 0)
        return;
    const std::uint64_t one = 1;
    // The flag is set only when the write went through, so after a failure the next change tries
    // again.
    if (write(m_nWake, &one, sizeof one) == sizeof one)
        m_bWoken = true;
}
