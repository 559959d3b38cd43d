// The text table: the window's three columns, aligned, with a header.
#pragma once

#include "ListedDevice.h"

#include <string>

// With markMakers a fourth column, without a heading, holds each row's
// RowMark (kOtherMakerMark for another maker's device); without legend no header line. Empty list:
// empty text.
std::string FormatDeviceTable(const DeviceListing& listing, bool markMakers, bool legend = true);
