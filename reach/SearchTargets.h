// Where a search goes beyond the local link: addresses, host names and
// ranges given by the user, in the one syntax both front ends accept.
#pragma once

#include "AddressText.h" // ParseIPv4, FormatIPv4: the addresses of a range as text

#include <cstdint>
#include <string>
#include <vector>

namespace nasscout {

// first..last inclusive, IPv4 addresses in host byte order.
struct AddressRange {
    uint32_t first = 0;
    uint32_t last = 0;
    uint64_t Size() const { return uint64_t(last) - first + 1; }
};

// What was wrong with a text that is not a target; a front end that says it
// in its own words goes by this, not by error's English.
enum class TargetError {
    None,
    Empty,
    RangeSyntax,      // not "address/prefix"
    PrefixSyntax,     // the prefix length is not a number
    PrefixOutOfRange, // outside /16../32
    NotAddress,       // numeric but not an IPv4 address
    NotTarget,        // neither an address, a range nor a host name
    NotResolved,      // the resolver failed: lookupFailure says why
    NoIPv4,           // the name has no IPv4 address
};

struct TargetParse {
    std::vector<AddressRange> ranges; // empty when error is set
    TargetError kind = TargetError::None;
    std::string error; // one line naming the bad value, e.g. "256.1.1.1: not an IPv4 address"
    // A well-formed name that the resolver could not turn into an address
    // (error is set too): why, e.g. gai_strerror's text. Empty otherwise.
    std::string lookupFailure;
};

// The widest range a search may sweep, and the narrowest.
constexpr int kWidestPrefix = 16;
constexpr int kNarrowestPrefix = 32;

// text is an IPv4 address ("10.1.2.3"), a CIDR range from /16 to /32
// ("10.1.2.0/24": its network and broadcast addresses are left out, except
// in a /31 or /32, which have none) or a host name, resolved here once, IPv4
// only. Host bits in a range's address are ignored.
TargetParse ParseTarget(const std::string& text);

// How many addresses the ranges hold.
uint64_t CountAddresses(const std::vector<AddressRange>& ranges);

} // namespace nasscout
