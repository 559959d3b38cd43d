/*
 * Turns one text from the user into address ranges or a classified failure. ParseTarget tries the
 * forms in a fixed order, range, address, then host name, and the first that fits decides, so a
 * bad range is never retried as a name. Only the last form asks the resolver, and that call blocks
 * until it answers. Each success holds at least one range, with addresses in host byte order.
 */
#include "SearchTargets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>

namespace nasscout {
namespace {

bool LooksNumeric(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
    });
}

// RFC 1123 labels, and '_' which some home routers hand out.
bool IsHostName(const std::string& text)
{
    // 253 characters is the longest a DNS name can be as text.
    if (text.empty() || text.size() > 253 || text.front() == '.' || text.front() == '-')
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
    });
}

TargetParse Failure(const std::string& text, TargetError kind, const std::string& why)
{
    TargetParse result;
    result.kind = kind;
    result.error = text + ": " + why;
    return result;
}

TargetParse ParseRange(const std::string& text, std::size_t slash)
{
    const std::string base = text.substr(0, slash);
    const std::string bits = text.substr(slash + 1);
    uint32_t address = 0;
    if (!ParseIPv4(base, address))
        return Failure(text, TargetError::RangeSyntax,
                       "a range must be an IPv4 address, '/' and a prefix length");
    if (bits.empty() || bits.size() > 2 || !std::all_of(bits.begin(), bits.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        return Failure(text, TargetError::PrefixSyntax, "the prefix length must be a number from 16 to 32");
    const int prefix = std::stoi(bits);
    if (prefix < kWidestPrefix || prefix > kNarrowestPrefix)
        return Failure(text, TargetError::PrefixOutOfRange,
                       "/" + bits + " is out of range: ranges go from /16 to /32");

    const uint32_t hostMask = prefix == 32 ? 0u : (uint32_t(1) << (32 - prefix)) - 1;
    AddressRange range{address & ~hostMask, address | hostMask};
    // A /31 is a point-to-point pair and a /32 one host: neither has a network
    // or a broadcast address to leave out.
    if (prefix <= 30) {
        // A /30 still keeps two of its four addresses; a /31 cut this way would end before it
        // starts.
        ++range.first;
        --range.last;
    }
    TargetParse result;
    result.ranges.push_back(range);
    return result;
}

TargetParse Resolve(const std::string& text)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the resolver may list the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(text.c_str(), nullptr, &hints, &found);
    if (status != 0) {
        TargetParse failed = Failure(text, TargetError::NotResolved,
                                     std::string("cannot resolve the name: ") + gai_strerror(status));
        failed.lookupFailure = gai_strerror(status);
        return failed;
    }
    TargetParse result;
    for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
        if (at->ai_family != AF_INET)
            continue;
        const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr.s_addr);
        // Every range here is a single address, so comparing first is enough to drop duplicates;
        // the resolver's order is kept.
        const bool seen = std::any_of(result.ranges.begin(), result.ranges.end(),
                                      [&](const AddressRange& r) { return r.first == address; });
        if (!seen)
            result.ranges.push_back(AddressRange{address, address});
    }
    // The addresses are copied by now, so the list is freed before either return.
    freeaddrinfo(found);
    if (result.ranges.empty()) {
        TargetParse failed = Failure(text, TargetError::NoIPv4, "the name has no IPv4 address");
        failed.lookupFailure = "the name has no IPv4 address";
        return failed;
    }
    return result;
}

} // namespace

// Sums the sizes as they are: an address in two overlapping ranges counts twice, matching a sweep
// that sends to it twice.
uint64_t CountAddresses(const std::vector<AddressRange>& ranges)
{
    uint64_t count = 0;
    for (const AddressRange& range : ranges)
        count += range.Size();
    return count;
}

TargetParse ParseTarget(const std::string& text)
{
    // The quotes stand in for the text, which would otherwise leave the message starting with a
    // colon.
    if (text.empty())
        return Failure("''", TargetError::Empty, "empty target");
    const std::size_t slash = text.find('/');
    if (slash != std::string::npos)
        return ParseRange(text, slash);
    uint32_t address = 0;
    if (ParseIPv4(text, address)) {
        TargetParse result;
        result.ranges.push_back(AddressRange{address, address});
        return result;
    }
    // "256.1.1.1" or "10.1.2" is a mistyped address, never a name to look up.
    if (LooksNumeric(text))
        return Failure(text, TargetError::NotAddress, "not an IPv4 address");
    if (!IsHostName(text))
        return Failure(text, TargetError::NotTarget, "neither an IPv4 address, a range nor a host name");
    return Resolve(text);
}

} // namespace nasscout
