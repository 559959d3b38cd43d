#include "BroadcastReplyParser.h"

#include <algorithm>
#include <cstring>

namespace {

const int kPacketLength = static_cast<int>(sizeof(dhcppacket));
const std::size_t kTextLength = sizeof(dhcppacket::text);
const unsigned char kReplyOp = 12;
// Every extracted value leaves the terminator of its 32-byte field in place.
const int kMaxValueLength = 31;

// Like strstr, but never looks past end: a full text field has no terminator.
const char* FindInText(const char* begin, const char* end, const char* key, std::size_t keyLength)
{
    if (static_cast<std::size_t>(end - begin) < keyLength)
        return nullptr;
    if (keyLength == 0)
        return begin;
    // The first match lying wholly inside: memchr jumps to each candidate first byte.
    const char* last = end - keyLength;
    for (const char* at = begin; at <= last; ++at) {
        at = static_cast<const char*>(std::memchr(at, key[0], static_cast<std::size_t>(last - at) + 1));
        if (at == nullptr)
            return nullptr;
        if (std::memcmp(at, key, keyLength) == 0)
            return at;
    }
    return nullptr;
}

// Fills type, id, host, factory and product from a reply.
void ReadBroadcastReplyFields(const dhcppacket& reply, deviceinfo& record)
{
    record.type = reply.type;
    FindBroadcastValue(reply.text, record.id, kMaxValueLength, "id=", 3);
    FindBroadcastValue(reply.text, record.host, kMaxValueLength, "host=", 5);
    FindBroadcastValue(reply.text, record.factory, kMaxValueLength, "vendor=", 7);
    FindBroadcastValue(reply.text, record.product, kMaxValueLength, "product=", 8);
}

} // namespace

BroadcastReplyKind ParseBroadcastReply(const char* data, int length, const std::string& fromIP,
                                       deviceinfo& record)
{
    if (data == nullptr || length != kPacketLength)
        return BroadcastReplyKind::WrongSize;
    dhcppacket packet;
    std::memcpy(&packet, data, sizeof packet);
    if (packet.op != kReplyOp)
        return BroadcastReplyKind::NotADevice;

    // All zero, gap included, so the block handed on holds nothing but what was parsed.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.ttl = 60;
    fromIP.copy(record.ip, std::min<std::size_t>(fromIP.size(), kMaxValueLength));
    ReadBroadcastReplyFields(packet, record);
    return BroadcastReplyKind::Device;
}

int FindBroadcastValue(const char* text, char* dest, int maxLength, const char* key, int keyLength)
{
    const char* end = text + strnlen(text, kTextLength);
    const char* found = FindInText(text, end, key, std::strlen(key));
    if (found == nullptr)
        return 0;

    // A key length beyond the text would put the value past its end.
    const char* value = found + std::min<std::ptrdiff_t>(std::max(keyLength, 0), end - found);
    const char* amp =
        static_cast<const char*>(std::memchr(value, '&', static_cast<std::size_t>(end - value)));
    std::size_t valueLength = static_cast<std::size_t>((amp != nullptr ? amp : end) - value);
    // end is the text's first NUL, so the value holds none: no early stop is needed.
    std::memcpy(dest, value, std::min(valueLength, static_cast<std::size_t>(std::max(maxLength, 0))));
    return 1;
}
