// The multicast parser as it was before the one-walk parser: one substring
// search per key, each over a terminated copy of the datagram. Kept beside the
// tests as the reference the current parser must agree with.
#pragma once

#include "Common/CommonStruct.h"

#include <string>

bool ReferenceParseMulticastMessage(const char* data, int length, const std::string& fromIP,
                                    deviceinfo& record);

// The same record as every reader sees it: each text field up to its
// terminator, the type and the ttl. The bytes behind a terminator are not
// compared: the reference leaves the sender address's last bytes behind a
// shorter LOCATION host (the parser clears them).
inline bool SameRecord(const deviceinfo& a, const deviceinfo& b) { return a.compare(b) && a.ttl == b.ttl; }
