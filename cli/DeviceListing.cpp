/*
 * Filters a copy of the registry's rows through ListedUnder and sorts what is left, so the listing
 * doesn't follow later registry changes.
 */
#include "DeviceListing.h"

#include "AddressOrder.h"
#include "DeviceSearchInterface.h"

bool ListedUnder(const ListedDevice& device, bool otherMakers, DeviceSources protocols)
{
    if ((device.sources & kSourceVendor) && (protocols & kSourceVendor) && (device.accepted || otherMakers))
        return true;
    // Reached also by vendor rows refused above: one of another maker, seen by dns-sd too, is
    // still listed when dns-sd was asked for. Masking with kStandardSources keeps a shared vendor
    // bit from counting here.
    return (device.sources & protocols & kStandardSources) != 0;
}

bool MarksRows(bool otherMakers, DeviceSources protocols)
{
    return otherMakers || (protocols & kStandardSources) != 0;
}

std::string RowMark(const ListedDevice& device)
{
    if (device.accepted)
        return "";
    if (device.sources & kSourceVendor)
        return kOtherMakerMark;
    std::string mark;
    for (const std::string& name : DeviceSourceNames(device.sources))
        mark += (mark.empty() ? "(" : ", ") + name;
    return mark + ")";
}

DeviceListing CollectDevices(bool withOtherMakers, DeviceSources protocols)
{
    DeviceListing listing;
    std::vector<RegistryRow> rows;
    CDeviceSearchInterface::GetInstance().GetRows(rows);
    for (const RegistryRow& row : rows) {
        const ListedDevice device{row.record, row.accepted, row.sources};
        if (ListedUnder(device, withOtherMakers, protocols))
            listing.push_back(device);
    }
    SortByAddress(listing);
    return listing;
}
