#include "MulticastMessageParser.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Every key is looked for as its first occurrence, from the start of the text or
// from the place an earlier key was found, as a plain substring search would
// find it. Instead of one search per key, the four header names that end in a
// colon (LOCATION:, SERVER:, USN:, NTS:) are found in one walk over the colons
// of the text: a key holds no other colon, so its first occurrence ends at the
// first colon that it precedes. The searches that start at a found key run to
// its value only. Nothing is copied before the message is known to be good.

namespace {

const std::size_t kMaxDatagram = 1024;
const std::size_t kFieldSize = 32;
const std::size_t kProductTextSize = 64;

// A span of the text: [begin, end).
struct Span {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool found() const { return begin != nullptr; }
};

// First occurrence of key (keyLength > 0) lying wholly in [from, end).
const char* Find(const char* from, const char* end, const char* key, std::size_t keyLength)
{
    if (from >= end || static_cast<std::size_t>(end - from) < keyLength)
        return nullptr;
    const char* last = end - keyLength;
    for (const char* at = from; at <= last; ++at) {
        at = static_cast<const char*>(std::memchr(at, key[0], static_cast<std::size_t>(last - at) + 1));
        if (at == nullptr)
            return nullptr;
        if (std::memcmp(at + 1, key + 1, keyLength - 1) == 0)
            return at;
    }
    return nullptr;
}

template <std::size_t N> const char* Find(const char* from, const char* end, const char (&key)[N])
{
    return Find(from, end, key, N - 1);
}

const char* FindChar(const char* from, const char* end, char c)
{
    if (from >= end)
        return nullptr;
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end - from)));
}

template <std::size_t N> bool StartsWith(const char* at, const char* end, const char (&key)[N])
{
    return static_cast<std::size_t>(end - at) >= N - 1 && std::memcmp(at, key, N - 1) == 0;
}

// Where the header names that end in a colon first occur (at their first byte).
struct ColonKeys {
    const char* location = nullptr;
    const char* server = nullptr;
    const char* usn = nullptr;
    const char* nts = nullptr;
    bool all() const { return location && server && usn && nts; }
};

// Header names are case-insensitive, and common stacks write "Server:" and
// "Location:": a name at the start of a line matches in any case. Elsewhere in
// the text only its upper-case spelling counts, as it always has.
// The key is upper case; ASCII only, whatever the process's locale.
bool SameLettersAnyCase(const char* at, const char* key, std::size_t keyLength)
{
    for (std::size_t i = 0; i < keyLength; ++i) {
        const char c = at[i] >= 'a' && at[i] <= 'z' ? static_cast<char>(at[i] - 'a' + 'A') : at[i];
        if (c != key[i])
            return false;
    }
    return true;
}

bool IsKeyAt(const char* begin, const char* at, const char* key, std::size_t keyLength)
{
    if (std::memcmp(at, key, keyLength) == 0)
        return true;
    const bool lineStart = at == begin || at[-1] == '\n' || at[-1] == '\r';
    return lineStart && SameLettersAnyCase(at, key, keyLength);
}

template <std::size_t N> bool KeyEndsAt(const char* begin, const char* colon, const char (&key)[N])
{
    const std::size_t length = N - 1;
    return static_cast<std::size_t>(colon - begin) >= length && IsKeyAt(begin, colon - length, key, length);
}

// Looks at the colon at `colon`: records each key that ends there, if not seen yet.
inline void NoteColon(const char* begin, const char* colon, ColonKeys& keys)
{
    switch (colon > begin ? colon[-1] | 0x20 : '\0') {
    case 'n':
        if (!keys.location && KeyEndsAt(begin, colon, "LOCATION"))
            keys.location = colon - 8;
        else if (!keys.usn && KeyEndsAt(begin, colon, "USN"))
            keys.usn = colon - 3;
        break;
    case 'r':
        if (!keys.server && KeyEndsAt(begin, colon, "SERVER"))
            keys.server = colon - 6;
        break;
    case 's':
        if (!keys.nts && KeyEndsAt(begin, colon, "NTS"))
            keys.nts = colon - 3;
        break;
    default:
        break;
    }
}

// One walk over the colons of [begin, end).
ColonKeys FindColonKeys(const char* begin, const char* end)
{
    ColonKeys keys;
    const char* at = begin;
#if defined(__SSE2__)
    const __m128i colon = _mm_set1_epi8(':');
    while (end - at >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, colon)));
        while (mask != 0) {
            NoteColon(begin, at + __builtin_ctz(mask), keys);
            mask &= mask - 1;
        }
        if (keys.all())
            return keys;
        at += 16;
    }
#endif
    for (; at < end; ++at)
        if (*at == ':')
            NoteColon(begin, at, keys);
    return keys;
}

// The end of the line that `from` is on: its first CR or LF, else end.
const char* LineEnd(const char* from, const char* end)
{
    const char* cr = FindChar(from, end, '\r');
    const char* lf = FindChar(from, cr != nullptr ? cr : end, '\n');
    return lf != nullptr ? lf : cr != nullptr ? cr : end;
}

// A LOCATION whose line holds no "//" is malformed: the message is dropped. Its
// host is never the record's address: that is always the sender's, so no host
// can speak for another one (a goodbye or a rename of someone else's device).
bool LocationUsable(const char* location, const char* end)
{
    if (location == nullptr)
        return true;
    const char* value = location + std::strlen("LOCATION:");
    return Find(value, LineEnd(value, end), "//") != nullptr;
}

struct ServerFields {
    Span serverVersion, factory, host, product, extra;
    bool tokenFound = false; // "ZEXA/" after "SERVER:", so the text holds the token
};

// SERVER: ZEXA/version, any text, factory/host/product/extra. Whatever cannot
// be found leaves the rest empty; the message is still good. The product text
// is first cut to its 63-character buffer, then split.
ServerFields ParseServer(const char* server, const char* end)
{
    ServerFields out;
    if (server == nullptr)
        return out;
    const char* token = Find(server + std::strlen("SERVER:"), end, "ZEXA/");
    if (token == nullptr)
        return out;
    out.tokenFound = true;
    const char* version = token + std::strlen("ZEXA/");
    const char* firstComma = FindChar(version, end, ',');
    if (firstComma == nullptr)
        return out;
    out.serverVersion = {version, firstComma};
    const char* secondComma = FindChar(firstComma + 1, end, ',');
    // The product text starts two characters on; never step over the end.
    if (secondComma == nullptr || secondComma + 1 >= end)
        return out;
    const char* productStart = secondComma + 2;
    const char* cr = FindChar(productStart, end, '\r');
    if (cr == nullptr)
        return out;
    const char* productEnd = productStart + std::min<std::size_t>(cr - productStart, kProductTextSize - 1);

    const char* segment = productStart;
    const char* slash = FindChar(segment, productEnd, '/');
    if (slash == nullptr)
        return out;
    out.factory = {segment, slash};
    segment = slash + 1;
    slash = FindChar(segment, productEnd, '/');
    if (slash == nullptr)
        return out;
    out.host = {segment, slash};
    segment = slash + 1;
    slash = FindChar(segment, productEnd, '/');
    if (slash == nullptr) {
        out.product = {segment, productEnd};
        return out;
    }
    out.product = {segment, slash};
    out.extra = {slash + 1, productEnd};
    return out;
}

Span ParseIdentity(const char* usn, const char* end)
{
    Span id;
    if (usn == nullptr)
        return id;
    const char* uuid = Find(usn + std::strlen("USN:"), end, "uuid:");
    if (uuid == nullptr)
        return id;
    const char* idStart = uuid + std::strlen("uuid:");
    const char* idEnd = Find(idStart, end, "::");
    if (idEnd == nullptr)
        return id;
    id = {idStart, idEnd};
    return id;
}

bool ParseKind(const char* begin, const char* end, const char* nts, int32_t& type)
{
    if (StartsWith(begin, end, "HTTP")) {
        type = 1;
        return true;
    }
    if (!StartsWith(begin, end, "NOTIFY"))
        return false;
    if (Find(begin, end, "rootdevice") == nullptr)
        return false;
    if (nts == nullptr)
        return false;
    const char* value = nts + std::strlen("NTS:");
    while (value < end && (*value == ' ' || *value == '\t'))
        ++value;
    if (StartsWith(value, end, "ssdp:alive"))
        type = 2;
    else if (StartsWith(value, end, "ssdp:byebye"))
        type = 4;
    else
        type = 0;
    return true;
}

// Copies a span into a zeroed field, cut so that the terminator always fits.
void CopyCut(char* field, Span span)
{
    if (span.found())
        std::memcpy(field, span.begin, std::min<std::size_t>(span.end - span.begin, kFieldSize - 1));
}

} // namespace

bool ParseMulticastMessage(const char* data, int length, const std::string& fromIP, deviceinfo& record)
{
    if (data == nullptr || length <= 0)
        return false;
    // The text ends at its first NUL: no search below runs past it.
    const char* begin = data;
    const char* end = begin + strnlen(data, std::min(static_cast<std::size_t>(length), kMaxDatagram));

    ColonKeys keys = FindColonKeys(begin, end);
    ServerFields server = ParseServer(keys.server, end);
    if (!server.tokenFound && Find(begin, end, "ZEXA") == nullptr)
        return false;
    Span id = ParseIdentity(keys.usn, end);
    if (!id.found())
        return false;
    int32_t type = 0;
    if (!ParseKind(begin, end, keys.nts, type))
        return false;
    if (!LocationUsable(keys.location, end))
        return false;
    const Span host{fromIP.c_str(), fromIP.c_str() + std::strlen(fromIP.c_str())};

    record.clear();
    CopyCut(record.id, id);
    CopyCut(record.ip, host);
    CopyCut(record.host, server.host);
    CopyCut(record.product, server.product);
    CopyCut(record.extra, server.extra);
    CopyCut(record.serverVersion, server.serverVersion);
    CopyCut(record.factory, server.factory);
    record.type = type;
    return true;
}
