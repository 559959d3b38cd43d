// How a row was found: the vendor protocols or a standard protocol. Bits, so
// that a device seen by several is one row carrying each. Kept beside the
// 240-byte record, never in it.
#pragma once

#include <string>
#include <vector>

using DeviceSources = unsigned;

inline constexpr DeviceSources kSourceVendor = 1u; // the two vendor protocols of the search library
inline constexpr DeviceSources kSourceDnsSd = 2u;  // DNS-SD through avahi-daemon
inline constexpr DeviceSources kSourceWsd = 4u;    // WS-Discovery, spoken on UDP 3702 itself
// Every source that is not the vendor protocols.
inline constexpr DeviceSources kStandardSources = kSourceDnsSd | kSourceWsd;

struct DeviceSourceName {
    DeviceSources source;
    const char* name; // as the command line and JSON spell it
};
inline constexpr DeviceSourceName kDeviceSourceNames[] = {
    {kSourceVendor, "vendor"}, {kSourceDnsSd, "dns-sd"}, {kSourceWsd, "wsd"}};

// The names of the sources set, in the order above.
inline std::vector<std::string> DeviceSourceNames(DeviceSources sources)
{
    std::vector<std::string> names;
    for (const DeviceSourceName& entry : kDeviceSourceNames)
        if (sources & entry.source)
            names.emplace_back(entry.name);
    return names;
}
