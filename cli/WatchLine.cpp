/*
 * Formats one event as a JSON object or as tab-separated text, either ended by a newline. The text
 * form passes the device's own fields through NetworkFieldText.
 */
#include "WatchLine.h"

#include "DeviceJson.h"
#include "DeviceListing.h"
#include "NetworkText.h"
#include "Rfc3339.h"

std::string FormatWatchLine(const WatchEvent& event, bool json, bool markMakers)
{
    // Both tables are indexed by event.kind, so their order must stay that of WatchEvent::Kind.
    static const char* const kSigns[] = {"+", "=", "-"};
    static const char* const kNames[] = {"added", "changed", "removed"};
    if (json) {
        nlohmann::json object = DeviceToJson(event.device, markMakers);
        object["event"] = kNames[event.kind];
        object["time"] = Rfc3339Local(event.time);
        return object.dump() + "\n";
    }
    const deviceinfo& r = event.device.record;
    std::string line = kSigns[event.kind];
    line += '\t' + NetworkFieldText(r.host);
    line += '\t' + NetworkFieldText(r.ip);
    line += '\t' + NetworkFieldText(r.product);
    if (markMakers && !event.device.accepted)
        line += "\t" + RowMark(event.device);
    return line + "\n";
}
