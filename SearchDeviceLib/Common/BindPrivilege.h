// Giving up the privilege of binding port 67 once the broadcast socket holds it.
#pragma once

#include <string>

namespace SearchDevicePrivilege {

enum class DropResult {
    NotHeld, // no CAP_NET_BIND_SERVICE (or running as root): nothing changed
    Dropped, // every thread of the process now has empty capability sets
    Failed,  // some thread still holds capabilities; failure says which
};

// When the process runs as an ordinary user and holds CAP_NET_BIND_SERVICE (a
// file capability or an ambient one), clears the effective, permitted and
// inheritable sets (and so the ambient one) of every thread of the process,
// and returns once /proc/self/task shows none left, at most about 2 s. A
// process with a root user id keeps everything: root binds port 67 anyway.
DropResult DropBindPrivilege(std::string& failure);

} // namespace SearchDevicePrivilege
