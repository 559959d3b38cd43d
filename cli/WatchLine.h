// One output line per watch event.
#pragma once

#include "WatchEvent.h"

#include <string>

// Text: "+", "=" or "-", then host name, IP address and device type, separated
// by tabs; with markMakers a marked row's line ends in a tab and its RowMark.
// JSON: the device's object with "event" set to "added", "changed" or "removed"
// and "time", when the change reached the feed, as RFC 3339 local time.
std::string FormatWatchLine(const WatchEvent& event, bool json, bool markMakers);
