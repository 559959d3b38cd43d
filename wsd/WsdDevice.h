// The row a WS-Discovery endpoint makes, without a socket.
#pragma once

#include "DeviceRecord.h"
#include "WsdMetadata.h"

#include <optional>
#include <string>

namespace wsd {

// The device type a computer with file shares (pub:Computer) is listed as,
// the same words as the DNS-SD rows use for an SMB share.
inline constexpr char kComputerProduct[] = "SMB";

// id: the endpoint's uuid as its 32 hex digits (the urn and the dashes do
// not fit the field; the field holds exactly these, without a terminator);
// ip: the sender; host: the computer name without its workgroup (else the
// friendly name); product: kComputerProduct; extra: "Workgroup:WG" or
// "Domain:D". Every text through NetworkText, cut to fit its field.
deviceinfo MakeWsdRecord(const std::string& endpointUrn, const std::string& address,
                         const std::optional<Metadata>& metadata);

} // namespace wsd
