#include "AddressOrder.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>

namespace {

struct AddressKey {
    bool notIpv4;
    std::uint32_t number;
    std::string text;
};

AddressKey KeyOf(const ListedDevice& device)
{
    std::string text(device.record.ip, strnlen(device.record.ip, sizeof device.record.ip));
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) == 1)
        return {false, ntohl(address.s_addr), text};
    return {true, 0, text};
}

} // namespace

void SortByAddress(DeviceListing& listing)
{
    std::vector<std::pair<AddressKey, ListedDevice>> keyed;
    keyed.reserve(listing.size());
    for (const ListedDevice& device : listing)
        keyed.emplace_back(KeyOf(device), device);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first.notIpv4, a.first.number, a.first.text) <
               std::tie(b.first.notIpv4, b.first.number, b.first.text);
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        listing[i] = keyed[i].second;
}
