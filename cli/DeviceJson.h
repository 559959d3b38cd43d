// JSON form of listed devices: texts up to their first zero byte, valid UTF-8.
#pragma once

#include "ListedDevice.h"

#include <nlohmann/json.hpp>

#include <string>

// The name of a record's message type: 1 "answer" (to a search), 2 "alive",
// 4 "goodbye", anything else "unknown".
const char* MessageKindName(int type);

// Keys "id", "ip", "host", "product", "extra", "serverVersion", "factory",
// "type", "kind", "ttl", "sources" (the names of the sources that saw the
// address: "vendor", "dns-sd", "wsd"); with withAccepted also "accepted".
nlohmann::json DeviceToJson(const ListedDevice& device, bool withAccepted);

// The whole list as one array on one line.
std::string ListingToJsonLine(const DeviceListing& listing, bool withAccepted);
