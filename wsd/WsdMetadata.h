// The metadata exchange's GetResponse read from an HTTP body, without a
// socket: what a Windows share or Samba's announcer says of its computer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace wsd {

struct Metadata {
    std::string relatesTo;    // the Get's MessageID
    std::string friendlyName; // wsdp:ThisDevice's FriendlyName, bytes as sent
    // pub:Computer "NAME/Workgroup:WG" (or "/Domain:D"): NAME, and the rest
    // after the slash ("Workgroup:WG"); empty when not sent.
    std::string computerName;
    std::string membership;
    std::string workgroup; // WG of "Workgroup:WG", else empty
};

struct MetadataResult {
    std::optional<Metadata> metadata;
    std::string error;
};

MetadataResult ParseMetadata(const char* bytes, std::size_t length);

} // namespace wsd
