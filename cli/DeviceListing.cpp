#include "DeviceListing.h"

#include "AddressOrder.h"
#include "DeviceSearchInterface.h"

DeviceListing CollectDevices(bool withOtherMakers)
{
    DeviceListing listing;
    std::vector<deviceinfo> records;
    CDeviceSearchInterface::GetInstance().GetDeviceList(records);
    for (const deviceinfo& r : records)
        listing.push_back(ListedDevice{r, true});
    if (withOtherMakers) {
        CDeviceSearchInterface::GetInstance().GetOtherMakerList(records);
        for (const deviceinfo& r : records)
            listing.push_back(ListedDevice{r, false});
    }
    SortByAddress(listing);
    return listing;
}
