// One row of the front end's list: a record, whether the registry accepted it
// and the sources that saw its address.
#pragma once

#include "DeviceRecord.h"
#include "DeviceSource.h"

#include <vector>

struct ListedDevice {
    deviceinfo record;
    bool accepted = true; // false: another maker, or a row of a standard protocol alone
    DeviceSources sources = kSourceVendor;
};

using DeviceListing = std::vector<ListedDevice>;

// How the table and watch lines mark another maker's device.
inline constexpr char kOtherMakerMark[] = "(other maker)";
