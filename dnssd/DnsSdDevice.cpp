/*
 * Sorts resolved services into one row per IPv4 address, in two passes. The first gathers what
 * each address offers into a Found, since the services of one device may come in any order; the
 * second writes a row for each address with at least one storage service. The bits in
 * Found::storage are indexes shared by kDnsSdStorageTypes and kDnsSdStorageNames, so those two
 * arrays must keep the same order and length.
 */
#include "DnsSdDevice.h"

#include "DnsSdRecord.h"
#include "NetworkText.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

// The address in dotted form; false for anything but IPv4.
bool DottedIPv4(const std::string& text, std::string& dotted)
{
    in_addr address{};
    // inet_pton returns 1 only for a valid address, so an IPv6 text such as "fe80::1" or an empty
    // one is refused. Printing the parsed address again gives one spelling to use as the map key.
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        return false;
    char out[INET_ADDRSTRLEN];
    if (!inet_ntop(AF_INET, &address, out, sizeof out))
        return false;
    dotted = out;
    return true;
}

std::string WithoutFinalDot(std::string name)
{
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

// "nas.local" -> "nas"; names of other domains stay whole.
std::string HostLabel(const std::string& hostName)
{
    const std::string name = WithoutFinalDot(hostName);
    const std::string local = ".local";
    // "NAS.LOCAL." gives "NAS": the suffix matches in either case, but the label keeps its letters
    // as they came. A name that is just ".local" stays whole.
    if (name.size() > local.size() &&
        strcasecmp(name.c_str() + name.size() - local.size(), local.c_str()) == 0)
        return name.substr(0, name.size() - local.size());
    return name;
}

// A TXT item's value by its key, keys compared without case; false without one.
bool TxtValue(const std::vector<std::string>& txt, const char* key, std::string& value)
{
    const std::size_t length = std::strlen(key);
    for (const std::string& item : txt)
        if (item.size() > length && item[length] == '=' && strncasecmp(item.c_str(), key, length) == 0) {
            value = item.substr(length + 1);
            return true;
        }
    return false;
}

int StorageIndex(const std::string& type)
{
    for (std::size_t i = 0; i < sizeof kDnsSdStorageTypes / sizeof kDnsSdStorageTypes[0]; ++i)
        if (type == kDnsSdStorageTypes[i])
            return static_cast<int>(i);
    return -1;
}

DeviceWebPage WebPage(const DnsSdService& service, bool https)
{
    DeviceWebPage web;
    web.https = https;
    web.port = std::to_string(service.port);
    // Without a path item web.path keeps its initial value.
    TxtValue(service.txt, "path", web.path);
    return web;
}

struct Found {
    // SMB and NFS at indexes 0 and 2 give 1 + 4 = 5.
    unsigned storage = 0; // bit per kDnsSdStorageTypes entry
    std::string hostName; // of the storage services: the least, for one answer
    std::string model;
    // Both pointers lead into the caller's vector, so a Found must not outlive the call that fills
    // it.
    const DnsSdService* http = nullptr;
    const DnsSdService* https = nullptr;
};

} // namespace

std::vector<std::string> DnsSdSourceTypes()
{
    // Taken from the array, so a storage type added there is browsed as well.
    std::vector<std::string> types(std::begin(kDnsSdStorageTypes), std::end(kDnsSdStorageTypes));
    types.insert(types.end(), {kDnsSdDeviceInfoType, kDnsSdHttpType, kDnsSdHttpsType});
    return types;
}

std::map<std::string, DnsSdDevice> BuildDnsSdDevices(const std::vector<DnsSdService>& services)
{
    std::map<std::string, Found> byAddress;
    for (const DnsSdService& service : services) {
        std::string address;
        if (IsOurPublication(service.txt) || !DottedIPv4(service.address, address))
            continue;
        Found& found = byAddress[address];
        const int storage = StorageIndex(service.type);
        if (storage >= 0) {
            found.storage |= 1u << storage;
            // Taking the least name makes the row's id independent of the order of the services:
            // "a.local" wins over "b.local" whichever comes first.
            if (found.hostName.empty() || service.hostName < found.hostName)
                found.hostName = service.hostName;
        } else if (service.type == kDnsSdDeviceInfoType) {
            std::string model;
            // An empty model= leaves the field open for a later service.
            if (found.model.empty() && TxtValue(service.txt, "model", model))
                found.model = model;
        } else if (service.type == kDnsSdHttpType && service.port != 0) {
            // The first page found at an address is kept.
            found.http = found.http ? found.http : &service;
        } else if (service.type == kDnsSdHttpsType && service.port != 0) {
            found.https = found.https ? found.https : &service;
        }
    }
    std::map<std::string, DnsSdDevice> devices;
    for (const auto& entry : byAddress) {
        const Found& found = entry.second;
        // A web page or model alone makes no row.
        if (found.storage == 0)
            continue;
        std::string offered;
        // Names follow the array's order, so storage 5 always reads "SMB NFS".
        for (std::size_t i = 0; i < sizeof kDnsSdStorageNames / sizeof kDnsSdStorageNames[0]; ++i)
            if (found.storage & (1u << i))
                offered += std::string(offered.empty() ? "" : " ") + kDnsSdStorageNames[i];
        DnsSdDevice device;
        deviceinfo& r = device.record;
        PutFieldText(r.id, WithoutFinalDot(found.hostName));
        PutFieldText(r.ip, entry.first);
        PutFieldText(r.host, HostLabel(found.hostName));
        PutFieldText(r.product, found.model.empty() ? offered : found.model);
        PutFieldText(r.extra, offered);
        r.type = 1; // it answered our browse
        // With both kinds present the plain HTTP page is taken.
        if (found.http)
            device.web = WebPage(*found.http, false);
        else if (found.https)
            device.web = WebPage(*found.https, true);
        devices.emplace(entry.first, device);
    }
    return devices;
}
