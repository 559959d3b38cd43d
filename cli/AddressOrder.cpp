/*
 * Sorts a listing by building one key per device, sorting the pairs of key and device, then
 * writing the devices back over the same listing.
 */
#include "AddressOrder.h"

#include "AddressText.h"
#include "NetworkText.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>

namespace {

struct SortKey {
    bool notIpv4;
    std::uint32_t number;
    std::string text;
};

SortKey KeyOf(const ListedDevice& device)
{
    std::string text = FieldBytes(device.record.ip);
    std::uint32_t address = 0;
    if (nasscout::ParseIPv4(text, address))
        return {false, address, text};
    return {true, 0, text};
}

} // namespace

void SortByAddress(DeviceListing& listing)
{
    std::vector<std::pair<SortKey, ListedDevice>> keyed;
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
