// WS-Discovery: any bytes where a datagram on UDP 3702 or a metadata answer
// is expected, through the parser and into a row.
#include "WsdDevice.h"
#include "WsdMessage.h"
#include "WsdMetadata.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A field holds text up to its terminator, or exactly its 32 bytes (the id).
void CheckField(const char (&field)[32], bool full)
{
    Check(full || std::memchr(field, 0, sizeof field) != nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const wsd::ParseResult parsed = wsd::ParseMessage(bytes, size);
    Check(parsed.message.has_value() == parsed.error.empty());
    std::optional<wsd::Metadata> metadata;
    const wsd::MetadataResult read = wsd::ParseMetadata(bytes, size);
    Check(read.metadata.has_value() == read.error.empty());
    if (read.metadata)
        metadata = read.metadata;
    if (!parsed.message)
        return 0;
    Check(parsed.message->endpoints.size() <= wsd::kMaxMatches);
    for (const wsd::Endpoint& endpoint : parsed.message->endpoints) {
        // Only a canonical urn:uuid comes out: it goes into our Get as it is.
        Check(wsd::CanonicalUuidUrn(endpoint.address) == endpoint.address);
        for (const wsd::XAddr& xaddr : endpoint.xaddrs) {
            in_addr address{};
            Check(inet_pton(AF_INET, xaddr.host.c_str(), &address) == 1);
            Check(xaddr.port != 0 && !xaddr.target.empty() && xaddr.target[0] == '/');
            for (char c : xaddr.target)
                Check(static_cast<unsigned char>(c) > 0x20 && c != 0x7F);
            Check(wsd::XAddrAt(endpoint.xaddrs, xaddr.host) != nullptr);
        }
        const deviceinfo row = wsd::MakeWsdRecord(endpoint.address, "10.231.0.1", metadata);
        CheckField(row.id, true);
        CheckField(row.ip, false);
        CheckField(row.host, false);
        CheckField(row.product, false);
        CheckField(row.extra, false);
    }
    return 0;
}
