// What one device looks like over DNS-SD: the names and TXT items its
// announcement uses, derived from the device's record.
#pragma once

#include "DeviceRecord.h"

#include <cstdint>
#include <string>
#include <vector>

// The services every device is announced under; the same ones, found at its
// address, tell that a device announces itself.
inline constexpr int kDnsSdServiceCount = 2;
inline constexpr const char* kDnsSdServiceTypes[kDnsSdServiceCount] = {"_smb._tcp", "_http._tcp"};
inline constexpr uint16_t kDnsSdServicePorts[kDnsSdServiceCount] = {445, 80};

struct DnsSdRecord {
    std::string address;  // the device's IPv4 address text; the key of a publication
    std::string hostName; // DNS-safe label, without ".local"
    std::string serviceName;
    std::vector<std::string> txt; // "vendor=...", "model=...", "id=...", in this order

    bool operator==(const DnsSdRecord& other) const
    {
        return address == other.address && hostName == other.hostName && serviceName == other.serviceName &&
               txt == other.txt;
    }
    bool operator!=(const DnsSdRecord& other) const { return !(*this == other); }
};

// A host label from the device's host name: ASCII letters (lower-cased),
// digits and inner hyphens; every other run of bytes becomes one hyphen; at
// most 63 bytes. Empty results fall back to "nas-" and the address with
// hyphens for dots.
std::string DnsSafeHostName(const std::string& host, const std::string& address);

// A service instance name: the device's host name as NetworkText shows it
// (the address when it has none), cut to 63 bytes on a character boundary,
// never inside an escaped byte.
std::string DnsSdServiceName(const std::string& host, const std::string& address);

DnsSdRecord MakeDnsSdRecord(const deviceinfo& device);
// The key of the device's publication alone (MakeDnsSdRecord's address): the
// registry's address key as bytes.
std::string DnsSdAddress(const deviceinfo& device);

// The TXT items are those of a publication of ours (MakeDnsSdRecord's,
// vendor=, model= and id=, in any order, and nothing else), from this host or
// another finder's: a device we announce, not one that announces itself.
bool IsOurPublication(const std::vector<std::string>& txt);
