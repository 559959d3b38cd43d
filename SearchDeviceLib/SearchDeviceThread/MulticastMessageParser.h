// Turns one multicast datagram (search answer or NOTIFY) into a device record.
// Pure bytes in, record out: no socket, no log, no state.
#pragma once

#include "Common/CommonStruct.h"

#include <string>

// Parses the text of data up to its first NUL, and never more than length
// bytes (capped at the 1024 a receive can deliver). Returns false when the
// message is to be dropped. Values longer than their field are cut to it.
bool ParseMulticastMessage(const char* data, int length, const std::string& fromIP, deviceinfo& record);
