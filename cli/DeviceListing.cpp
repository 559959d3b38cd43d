#include "DeviceListing.h"

#include "AddressOrder.h"
#include "DeviceSearchInterface.h"
#include "OtherMakers.h"

DeviceListing CollectDevices(bool withOtherMakers)
{
    DeviceListing listing;
    std::vector<deviceinfo> records;
    CDeviceSearchInterface::GetInstance().GetDeviceList(records);
    for (const deviceinfo& r : records)
        listing.push_back(ListedDevice{r, true});
    if (withOtherMakers) {
        OtherMakerList::Instance().Snapshot(records);
        for (const deviceinfo& r : records)
            listing.push_back(ListedDevice{r, false});
    }
    SortByAddress(listing);
    return listing;
}
