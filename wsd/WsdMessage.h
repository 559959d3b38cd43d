// The WS-Discovery messages a finder takes (Hello, Bye, ProbeMatches,
// ResolveMatches) read from a datagram's bytes, without a socket. Anything
// that is not one of them, in the 2003/05 envelope with 2004/08 addressing
// and 2005/04 discovery, is refused with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wsd {

enum class MessageKind { Hello, Bye, ProbeMatches, ResolveMatches };

// One http:// transport address with an IPv4 literal host; others are left out.
struct XAddr {
    std::string url;  // as sent
    std::string host; // dotted IPv4
    uint16_t port = 80;
    std::string target; // path and query, "/" at least
};

struct Endpoint {
    std::string address;                    // "urn:uuid:" and 36 lower-case characters
    std::vector<std::string> types;         // "wsdp:Device", "pub:Computer"; others as "{namespace}name"
    std::vector<XAddr> xaddrs;              // may be empty (a ProbeMatch often has none)
    std::vector<std::string> ignoredXAddrs; // as sent: not http:// to an IPv4 literal
    unsigned metadataVersion = 0;

    bool HasType(const std::string& type) const;
};

struct Message {
    MessageKind kind = MessageKind::Hello;
    std::string messageId; // as sent, a URI
    std::string relatesTo; // ProbeMatches and ResolveMatches: the request's MessageID
    // Hello and Bye: one; ProbeMatches: each match; ResolveMatches: one.
    std::vector<Endpoint> endpoints;
};

struct ParseResult {
    std::optional<Message> message;
    std::string error; // why not, when there is no message
};

ParseResult ParseMessage(const char* bytes, std::size_t length);

// "urn:uuid:XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (any case) as lower case;
// nullopt for anything else.
std::optional<std::string> CanonicalUuidUrn(const std::string& text);
// One XAddrs entry; nullopt unless http:// with an IPv4 literal and a port
// that is digits only.
std::optional<XAddr> ParseXAddr(const std::string& url);
// The first transport address whose host is the sender's: the only one a
// finder asks for metadata, so a message cannot send it to another host.
const XAddr* XAddrAt(const std::vector<XAddr>& xaddrs, const std::string& sender);

// Matches and Resolves per message, at most: the rest is left out.
inline constexpr std::size_t kMaxMatches = 64;

} // namespace wsd
