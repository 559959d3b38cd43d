// One change of the front end's list, as watch mode prints it.
#pragma once

#include "ListedDevice.h"

#include <chrono>

struct WatchEvent {
    enum Kind { Added, Changed, Removed };
    Kind kind;
    ListedDevice device; // for Removed: the entry as last stored
    // When the change reached the feed; for a merged event the latest one's.
    std::chrono::system_clock::time_point time{};
};
