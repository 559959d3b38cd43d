// One change of the front end's list, as watch mode prints it.
#pragma once

#include "ListedDevice.h"

struct WatchEvent {
    enum Kind { Added, Changed, Removed };
    Kind kind;
    ListedDevice device; // for Removed: the entry as last stored
};
