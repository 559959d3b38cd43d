// Listed devices for the front end's tests.
#pragma once

#include "ListedDevice.h"

#include <cstring>

// Builds a listed device from plain strings, copying at most 31 characters of each; the id repeats
// the address, so two devices given the same ip also share an id.
inline ListedDevice Listed(const char* host, const char* ip, const char* product, bool accepted = true,
                           int type = 1, const char* factory = "ZORVA")
{
    ListedDevice device;
    std::strncpy(device.record.host, host, 31);
    std::strncpy(device.record.ip, ip, 31);
    std::strncpy(device.record.product, product, 31);
    std::strncpy(device.record.factory, factory, 31);
    std::strncpy(device.record.id, ip, 31);
    device.record.type = type;
    device.accepted = accepted;
    return device;
}
