// One row of the front end's list: a record and whether the registry accepted it.
#pragma once

#include "DeviceRecord.h"

#include <vector>

struct ListedDevice {
    deviceinfo record;
    bool accepted = true; // false: another maker, seen with --all
};

using DeviceListing = std::vector<ListedDevice>;

// How the table and watch lines mark another maker's device.
inline constexpr char kOtherMakerMark[] = "(other maker)";
