// What a finder sends: the Probe for devices, the Resolve for an endpoint's
// transport addresses, and the metadata exchange's Get.
#pragma once

#include <string>

namespace wsd {

// A fresh random (version 4) "urn:uuid:...".
std::string NewUuidUrn();

// A Probe for wsdp:Device to the discovery's well-known address.
std::string BuildProbe(const std::string& messageId);
std::string BuildResolve(const std::string& messageId, const std::string& endpoint);
// The Get of the endpoint's metadata; from: this finder's own endpoint.
std::string BuildGet(const std::string& messageId, const std::string& endpoint, const std::string& from);

} // namespace wsd
