// The multicast parser as it was before the one-walk parser: one substring
// search per key, each over a terminated copy of the datagram. Kept beside the
// tests as the reference the current parser must agree with.
#pragma once

#include "Common/CommonStruct.h"
#include "SearchDeviceThread/MulticastMessageParser.h"

#include <cstring>
#include <string>
#include <vector>

bool ReferenceParseMulticastMessage(const char* data, int length, const std::string& fromIP,
                                    deviceinfo& record);

// The same record as every reader sees it: each text field up to its
// terminator, the type and the ttl. The bytes behind a terminator are not
// compared: the reference leaves the sender address's last bytes behind a
// shorter LOCATION host (the parser clears them).
inline bool SameRecord(const deviceinfo& a, const deviceinfo& b) { return a.compare(b) && a.ttl == b.ttl; }

// What each parser made of the same bytes.
struct ParsedByBoth {
    bool reference = false;
    bool parsed = false;
    deviceinfo expected; // the reference's record
    deviceinfo actual;   // the parser's record
    bool Agree() const { return reference == parsed && SameRecord(expected, actual); }
};

// Both parsers on length bytes of a copy each of block, each into a record
// filled with the same pattern: a drop must leave it as it was.
inline ParsedByBoth ParseWithBoth(const std::vector<char>& block, int length, const std::string& fromIP)
{
    std::vector<char> first = block;
    std::vector<char> second = block;
    ParsedByBoth both;
    std::memset(static_cast<void*>(&both.expected), 0x5a, sizeof both.expected);
    std::memset(static_cast<void*>(&both.actual), 0x5a, sizeof both.actual);
    both.reference = ReferenceParseMulticastMessage(first.data(), length, fromIP, both.expected);
    both.parsed = ParseMulticastMessage(second.data(), length, fromIP, both.actual);
    return both;
}
