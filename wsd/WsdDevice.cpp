#include "WsdDevice.h"

#include "DnsSdRecord.h"
#include "NetworkText.h"

#include <algorithm>
#include <cstring>

namespace wsd {

namespace {

// A field's 32 bytes, one kept for the terminator.
const std::size_t kFieldText = 31;

void SetField(char (&field)[32], const std::string& bytes)
{
    const std::string text = CutNetworkText(NetworkText(bytes), kFieldText);
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), text.size());
}

} // namespace

deviceinfo MakeWsdRecord(const std::string& endpointUrn, const std::string& address,
                         const std::optional<Metadata>& metadata)
{
    deviceinfo record;
    std::string digits;
    for (char c : endpointUrn.substr(endpointUrn.rfind(':') + 1))
        if (c != '-')
            digits += c;
    const std::string id = NetworkText(digits);
    std::memcpy(record.id, id.data(), std::min(id.size(), sizeof record.id));
    SetField(record.ip, address);
    if (metadata) {
        SetField(record.host,
                 metadata->computerName.empty() ? metadata->friendlyName : metadata->computerName);
        SetField(record.extra, metadata->membership);
    }
    SetField(record.product, kComputerProduct);
    record.type = 1; // it answered our probe, or said hello
    return record;
}

} // namespace wsd
