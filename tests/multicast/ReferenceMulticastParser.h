// The multicast parser as it was before the one-walk parser: one substring
// search per key, each over a terminated copy of the datagram. Kept beside the
// tests as the reference the current parser must agree with.
#pragma once

#include "Common/CommonStruct.h"

#include <string>

bool ReferenceParseMulticastMessage(const char* data, int length, const std::string& fromIP,
                                    deviceinfo& record);
