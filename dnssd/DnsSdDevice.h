// The rows the DNS-SD source lists, built from what browsing and resolving
// found, without a socket: a device per IPv4 address that offers a storage
// service, its model and web page from the other services at that address.
#pragma once

#include "DeviceRecord.h"
#include "DeviceWebPage.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Storage services make a row; the others only add to one at their address.
inline constexpr const char* kDnsSdStorageTypes[] = {"_smb._tcp", "_afpovertcp._tcp", "_nfs._tcp",
                                                     "_webdav._tcp"};
inline constexpr const char* kDnsSdStorageNames[] = {"SMB", "AFP", "NFS", "WebDAV"};
inline constexpr const char kDnsSdDeviceInfoType[] = "_device-info._tcp";
inline constexpr const char kDnsSdHttpType[] = "_http._tcp";
inline constexpr const char kDnsSdHttpsType[] = "_https._tcp";

// Every type the source browses.
std::vector<std::string> DnsSdSourceTypes();

// One service as resolved.
struct DnsSdService {
    std::string type;     // "_smb._tcp"
    std::string hostName; // as resolved, "nas.local"
    std::string address;  // the resolved address as text
    uint16_t port = 0;
    std::vector<std::string> txt; // the items' bytes
};

struct DnsSdDevice {
    // id: the host name (without a final dot); host: it without ".local";
    // ip: the address; product: model= of _device-info, else the storage
    // services offered ("SMB AFP"); extra: those services. Every text through
    // NetworkText, cut to fit its field with room for the terminator.
    deviceinfo record;
    // The port and path= of _http._tcp (else _https._tcp), as they came:
    // checked where the page is opened. Empty without one.
    DeviceWebPage web;
};

// By address. Services that are not IPv4 or come from a publication of ours
// (this host's or another finder's) are left out.
std::map<std::string, DnsSdDevice> BuildDnsSdDevices(const std::vector<DnsSdService>& services);
