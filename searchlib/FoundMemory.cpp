/*
 * Links the registry's live changes to the device file kept between runs. A change listener
 * collects the addresses that answered a search; RememberFound later filters the registry's list
 * by that set and hands the matches to DeviceMemory, while Load reads the file back. The mutex
 * covers the address set alone, so calls of Load and RememberFound must not overlap each other.
 */
#include "FoundMemory.h"

#include "Common/CommonStruct.h"
#include "Common/NetworkText.h"
#include "DeviceSearchInterface.h"
#include "LocalLinks.h"
#include "SearchTargets.h"

namespace nasscout {
namespace {

// A search answer; the record types are those of deviceinfo.type.
constexpr int32_t kAnswerType = 1;

} // namespace

FoundMemory::FoundMemory(CDeviceSearchInterface& registry, std::string path)
    : m_registry(registry), m_path(std::move(path))
{
    if (m_path.empty())
        return;
    m_listener = m_registry.AddChangeListener([this](const DeviceChange& change) { See(change); });
}

FoundMemory::~FoundMemory()
{
    // Still 0 when the path was empty and no listener was added.
    if (m_listener != 0)
        m_registry.RemoveChangeListener(m_listener);
}

void FoundMemory::See(const DeviceChange& change)
{
    // Merges overwrite type, so the entry's own type cannot tell later on.
    if (!change.accepted)
        return;
    const std::string address = FieldBytes(change.record.ip);
    std::lock_guard<std::mutex> lock(m_mutex);
    // A removed address has to answer again before it counts, since another device may take it
    // next.
    if (change.kind == DeviceChangeKind::Removed)
        m_answered.erase(address);
    else if (change.record.type == kAnswerType)
        m_answered.insert(address);
}

bool FoundMemory::Answered(const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_answered.count(address) != 0;
}

std::string FoundMemory::Once(const std::string& line)
{
    // The insert reports false for a line already in the set, so a repeat comes back as an empty
    // string.
    if (line.empty() || !m_said.insert(line).second)
        return "";
    return line;
}

std::vector<RememberedDevice> FoundMemory::Load(int64_t now, std::string& warning)
{
    warning.clear();
    if (m_path.empty())
        return {};
    std::string line;
    std::vector<RememberedDevice> devices = DeviceMemory(m_path).Load(line, now);
    warning = Once(line);
    return devices;
}

void FoundMemory::RememberFound(int64_t now, std::string& warning)
{
    warning.clear();
    if (m_path.empty())
        return;
    std::vector<deviceinfo> records;
    m_registry.GetDeviceList(records);
    std::vector<RememberedDevice> seen;
    for (const deviceinfo& record : records)
        if (Answered(FieldBytes(record.ip)))
            seen.push_back(RememberedFromRecord(record, now));
    if (seen.empty())
        return;
    // The links as they are now: a laptop moves between networks.
    const std::vector<LocalSubnet> subnets = LocalSubnets();
    // The lambda holds a reference to the local subnets, so it is cleared again below, before they
    // go out of scope. Text that is no IPv4 address does not count as far.
    m_run.isFar = [&subnets](const std::string& address) {
        uint32_t value = 0;
        return ParseIPv4(address, value) && !OnLocalLink(value, subnets);
    };
    std::string line;
    DeviceMemory(m_path).Remember(seen, now, line, &m_run);
    m_run.isFar = nullptr;
    warning = Once(line);
}

} // namespace nasscout
