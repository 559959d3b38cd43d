/*
 * Derives from a device's record the names and TXT items it is announced with, and tells such TXT
 * items from foreign ones. MakeDnsSdRecord takes the address first, since both name functions fall
 * back on it when the host name yields nothing usable.
 */
#include "DnsSdRecord.h"

#include "AddressKey.h"
#include "NetworkText.h"

#include <cstring>
#include <utility>

namespace {

// One DNS label, and the most a service instance name may hold.
const std::size_t kLabelMax = 63;

bool IsAsciiAlnum(char c)
{
    // Plain ranges, unlike isalnum, do not depend on the locale, and bytes above 127 are refused
    // whether char is signed or not.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

std::string DnsSafeHostName(const std::string& host, const std::string& address)
{
    std::string label;
    bool pendingHyphen = false;
    for (char c : host) {
        if (!IsAsciiAlnum(c)) {
            pendingHyphen = true;
            continue;
        }
        // Written only when another letter or digit follows, so no hyphen leads or trails:
        // "--My_NAS (2)" gives "my-nas-2".
        if (pendingHyphen && !label.empty())
            label += '-';
        pendingHyphen = false;
        label += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (label.size() > kLabelMax) {
        // The cut can land right behind an inner hyphen: 62 letters, a hyphen and more leave 63
        // bytes ending in "-", which then shrink to 62.
        label.resize(kLabelMax);
        while (!label.empty() && label.back() == '-')
            label.pop_back();
    }
    if (!label.empty())
        return label;
    std::string fallback = "nas-";
    for (char c : address)
        fallback += IsAsciiAlnum(c) ? c : '-';
    return fallback;
}

std::string DnsSdServiceName(const std::string& host, const std::string& address)
{
    std::string name = NetworkText(host);
    // Blanks at either end would make two names that look the same differ.
    std::size_t first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string()
                                      : name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (name.empty())
        name = NetworkText(address);
    return CutNetworkText(std::move(name), kLabelMax);
}

bool IsOurPublication(const std::vector<std::string>& txt)
{
    // The order on the wire is the daemon's: any order counts.
    static const char* const kKeys[] = {"vendor=", "model=", "id="};
    if (txt.size() != 3)
        return false;
    // With exactly three items and three different prefixes, each key must match an item of its
    // own; a doubled "id=" leaves another key unmatched.
    for (const char* key : kKeys) {
        bool found = false;
        for (const std::string& item : txt)
            found = found || item.compare(0, std::strlen(key), key) == 0;
        if (!found)
            return false;
    }
    return true;
}

std::string DnsSdAddress(const deviceinfo& device) { return std::string(AddressKey::Of(device.ip).Bytes()); }

DnsSdRecord MakeDnsSdRecord(const deviceinfo& device)
{
    DnsSdRecord record;
    record.address = DnsSdAddress(device);
    const std::string host = FieldBytes(device.host);
    record.hostName = DnsSafeHostName(host, record.address);
    record.serviceName = DnsSdServiceName(host, record.address);
    // TXT values are bytes, but file managers show them as text.
    record.txt = {"vendor=" + NetworkFieldText(device.factory), "model=" + NetworkFieldText(device.product),
                  "id=" + NetworkFieldText(device.id)};
    return record;
}
