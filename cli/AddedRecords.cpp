/*
 * Collects registry changes on the threads that report them and hands them to the listing's thread
 * in batches, with one mutex guarding both the pending additions and the changed flag.
 */
#include "AddedRecords.h"

#include "DeviceSearchInterface.h"
#include "SearchTargets.h"

AddedRecords::AddedRecords(CDeviceSearchInterface& registry) : m_registry(registry)
{
    m_listener = registry.AddChangeListener([this](const DeviceChange& change) {
        const Clock::time_point now = Clock::now();
        uint32_t address = 0;
        const bool added =
            change.kind == DeviceChangeKind::Added && nasscout::ParseIPv4(change.record.ip, address);
        // The clock is read and the address parsed before the lock, so waiting for it cannot shift
        // the recorded time.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_changed = true;
        if (added)
            m_added.emplace_back(address, now);
    });
}

AddedRecords::~AddedRecords() { m_registry.RemoveChangeListener(m_listener); }

bool AddedRecords::TellSince(nasscout::ListingEnd& end)
{
    std::vector<std::pair<uint32_t, Clock::time_point>> added;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        added.swap(m_added);
        std::swap(changed, m_changed);
    }
    for (const auto& [address, at] : added)
        end.Added(address, at);
    return changed;
}
