#include "DeviceJson.h"

#include "DeviceText.h"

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
    object["id"] = ToValidUtf8(FieldText(r.id));
    object["ip"] = ToValidUtf8(FieldText(r.ip));
    object["host"] = ToValidUtf8(FieldText(r.host));
    object["product"] = ToValidUtf8(FieldText(r.product));
    object["extra"] = ToValidUtf8(FieldText(r.extra));
    object["serverVersion"] = ToValidUtf8(FieldText(r.serverVersion));
    object["factory"] = ToValidUtf8(FieldText(r.factory));
    object["type"] = r.type;
    object["kind"] = MessageKindName(r.type);
    object["ttl"] = r.ttl;
    if (withAccepted)
        object["accepted"] = device.accepted;
    return object;
}

std::string ListingToJsonLine(const DeviceListing& listing, bool withAccepted)
{
    nlohmann::json array = nlohmann::json::array();
    for (const ListedDevice& device : listing)
        array.push_back(DeviceToJson(device, withAccepted));
    return array.dump() + "\n";
}
