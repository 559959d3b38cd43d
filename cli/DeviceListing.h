// What the front end lists: the registry's rows of the protocols asked for,
// sorted by address.
#pragma once

#include "ListedDevice.h"

#include <string>

// Whether a row is listed: with vendor among the protocols, the vendor rows
// of the accepted makers (and with otherMakers every maker's); and every row
// that one of the standard protocols asked for saw.
bool ListedUnder(const ListedDevice& device, bool otherMakers, DeviceSources protocols);
// Rows are marked (and JSON says "accepted") with --all or a standard
// protocol asked for.
bool MarksRows(bool otherMakers, DeviceSources protocols);
// A marked row's mark: kOtherMakerMark for another maker's vendor row, the
// sources in parentheses ("(dns-sd)", "(dns-sd, wsd)") for a row of the standard protocols
// alone, nothing for an accepted maker's.
std::string RowMark(const ListedDevice& device);

DeviceListing CollectDevices(bool withOtherMakers, DeviceSources protocols = kSourceVendor);
