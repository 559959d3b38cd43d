// Turns one broadcast datagram into a device record. Pure bytes in, record
// out: no socket, no log, no state.
#pragma once

#include "Common/CommonStruct.h"

#include <string>

enum class BroadcastReplyKind {
    WrongSize,  // not 148 bytes: port 67 also gets ordinary DHCP traffic
    NotADevice, // 148 bytes, but the first byte is not 12
    Device,
};

// Reads length bytes of data. For a device's reply the record holds the
// sender's address (cut to its field), the reply's type, and id, host, factory
// (from "vendor=") and product from its text; every other byte is zero and ttl
// is 60. For anything else the record is left as it was.
BroadcastReplyKind ParseBroadcastReply(const char* data, int length, const std::string& fromIP,
                                       deviceinfo& record);

// text is a reply's 128-byte text field: it ends at its first NUL or after
// 128 bytes. Copies at most maxLength characters of the value that follows
// the first occurrence of key, up to the next '&', without a terminator.
// Returns 1 when the key was found, else 0 and dest is left as it was.
int FindBroadcastValue(const char* text, char* dest, int maxLength, const char* key, int keyLength);
