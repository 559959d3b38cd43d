/*
 * Loads remembered devices through DeviceMemory and hands it the registry's answered ones to
 * remember. An empty path turns both off, and a warning is passed on only the first time this
 * object meets it.
 */
#include "FoundMemory.h"

#include "DeviceRecord.h"
#include "DeviceSearchInterface.h"
#include "LocalLinks.h"
#include "SearchTargets.h"

namespace nasscout {

FoundMemory::FoundMemory(CDeviceSearchInterface& registry, std::string path)
    : m_registry(registry), m_path(std::move(path))
{
}

std::string FoundMemory::Once(const std::string& line)
{
    // insert() reports false in second for a line already said, so a repeated failure stays quiet.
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
    m_registry.GetAnsweredDeviceList(records);
    if (records.empty())
        return;
    // The links as they are now: a laptop moves between networks.
    const std::vector<LocalSubnet> subnets = LocalSubnets();
    // An address that does not parse is not far.
    m_run.isFar = [&subnets](const std::string& address) {
        uint32_t value = 0;
        return ParseIPv4(address, value) && !OnLocalLink(value, subnets);
    };
    std::string line;
    DeviceMemory(m_path).Remember(RememberedFromRecords(records, now), now, line, &m_run);
    // The callback refers to the local subnets, so it must not outlive this call.
    m_run.isFar = nullptr;
    warning = Once(line);
}

} // namespace nasscout
