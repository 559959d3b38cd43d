// An entry that did not answer the last searches, with the time it last did.
#pragma once

#include "DeviceRecord.h"

#include <chrono>

struct SilentDevice {
    deviceinfo record;
    bool accepted; // false: the other makers' list
    std::chrono::steady_clock::time_point lastSeen;
};
