// JSON form of listed devices: texts up to their first zero byte, valid UTF-8.
#pragma once

#include "ListedDevice.h"

#include <nlohmann/json.hpp>

#include <string>

// Keys "id", "ip", "host", "product", "extra", "serverVersion", "factory",
// "type", "ttl"; with withAccepted also "accepted".
nlohmann::json DeviceToJson(const ListedDevice& device, bool withAccepted);

// The whole list as one array on one line.
std::string ListingToJsonLine(const DeviceListing& listing, bool withAccepted);
