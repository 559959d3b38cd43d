// Which addresses a search sends to one by one: the targets the user gave,
// then the remembered devices that broadcast and multicast do not reach.
#pragma once

#include "SearchTargets.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nasscout {

// targets in their order, then each remembered address that is neither on a
// link of this machine (looked up now: links come and go) nor inside a target.
std::vector<AddressRange> UnicastPlan(const std::vector<AddressRange>& targets,
                                      const std::vector<std::string>& remembered);
// The other side: the remembered addresses on a link of this machine, which
// broadcast and multicast reach (so the local search should hear from them).
std::vector<uint32_t> LocalRemembered(const std::vector<std::string>& remembered);

} // namespace nasscout
