// The text table: the window's three columns, aligned, with a header.
#pragma once

#include "ListedDevice.h"

#include <string>

// With markMakers a fourth column "Accepted" says "yes" for the registry's own
// devices and "no" for other makers. Empty list: empty text.
std::string FormatDeviceTable(const DeviceListing& listing, bool markMakers);
