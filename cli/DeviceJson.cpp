/*
 * Builds one object per device with DeviceToJson, in the order of the listing, and serialises them
 * together in ListingToJsonLine. The text fields go through NetworkFieldText first, while type and
 * ttl stay numbers.
 */
#include "DeviceJson.h"

#include "NetworkText.h"

const char* MessageKindName(int type)
{
    switch (type) {
    case 1:
        return "answer";
    case 2:
        return "alive";
    case 4:
        return "goodbye";
    default:
        return "unknown";
    }
}

nlohmann::json DeviceToJson(const ListedDevice& device, bool withAccepted)
{
    const deviceinfo& r = device.record;
    nlohmann::json object = nlohmann::json::object();
    // dump() throws on ill-formed UTF-8, so each text has to be valid before it is stored here.
    object["id"] = NetworkFieldText(r.id);
    object["ip"] = NetworkFieldText(r.ip);
    object["host"] = NetworkFieldText(r.host);
    object["product"] = NetworkFieldText(r.product);
    object["extra"] = NetworkFieldText(r.extra);
    object["serverVersion"] = NetworkFieldText(r.serverVersion);
    object["factory"] = NetworkFieldText(r.factory);
    object["type"] = r.type;
    object["kind"] = MessageKindName(r.type);
    object["ttl"] = r.ttl;
    object["sources"] = DeviceSourceNames(device.sources);
    if (withAccepted)
        object["accepted"] = device.accepted;
    return object;
}

std::string ListingToJsonLine(const DeviceListing& listing, bool withAccepted)
{
    nlohmann::json array = nlohmann::json::array();
    for (const ListedDevice& device : listing)
        array.push_back(DeviceToJson(device, withAccepted));
    // Without an indent dump() emits no line breaks, and an empty listing gives "[]".
    return array.dump() + "\n";
}
