// Hands a record to the registry's result callback, as the library does.
#pragma once

#include "DeviceSearchInterface.h"

#include <cstring>

inline void FeedRecord(const char* id, const char* ip, const char* host, const char* factory, int type)
{
    deviceinfo record;
    std::strncpy(record.id, id, 31);
    std::strncpy(record.ip, ip, 31);
    std::strncpy(record.host, host, 31);
    std::strncpy(record.product, "NX", 31);
    std::strncpy(record.factory, factory, 31);
    record.type = type;
    CDeviceSearchInterface::SearchDeviceRecallHandle(&record, 1900);
}
