/*
 * Turns an endpoint's urn, its sender's address and optional metadata into one listing row;
 * without metadata, host and extra are not filled in here.
 */
#include "WsdDevice.h"

#include "NetworkText.h"

#include <algorithm>
#include <cstring>

namespace wsd {

deviceinfo MakeWsdRecord(const std::string& endpointUrn, const std::string& address,
                         const std::optional<Metadata>& metadata)
{
    deviceinfo record;
    std::string digits;
    // Without a colon rfind gives npos, and npos + 1 wraps to 0, so the whole text is taken.
    for (char c : endpointUrn.substr(endpointUrn.rfind(':') + 1))
        if (c != '-')
            digits += c;
    const std::string id = NetworkText(digits);
    std::memcpy(record.id, id.data(), std::min(id.size(), sizeof record.id));
    PutFieldText(record.ip, address);
    if (metadata) {
        PutFieldText(record.host,
                     metadata->computerName.empty() ? metadata->friendlyName : metadata->computerName);
        PutFieldText(record.extra, metadata->membership);
    }
    PutFieldText(record.product, kComputerProduct);
    record.type = 1; // it answered our probe, or said hello
    return record;
}

} // namespace wsd
