// The order the front end lists devices in: by IPv4 address, numerically.
#pragma once

#include "ListedDevice.h"

// Stable: devices at the same address keep their order (the registry's before
// another maker's). Addresses that are not dotted IPv4 come last, by text.
void SortByAddress(DeviceListing& listing);
