// Debian's wsdd in a host of the simulated LAN, as a Samba NAS runs it, and
// a host that speaks WS-Discovery by hand.
#pragma once

#include "LanEnv.h"

#include <string>

namespace wsdlan {

// wsdd -4 -i eth0 --hostname NAME --workgroup WG --uuid UUID in host ns,
// verbose (its lines say what it got); returns once it has joined the group.
// Ended by PID through the Process.
nasscout::lan::Process StartWsdd(const std::string& ns, const std::string& name, const std::string& workgroup,
                                 const std::string& uuid);

// A WS-Discovery message as wsdd would send it (tests/wsd/golden), with each
// `from` replaced by its `to`.
std::string GoldenMessage(const std::string& file,
                          const std::vector<std::pair<std::string, std::string>>& replacements);

} // namespace wsdlan
