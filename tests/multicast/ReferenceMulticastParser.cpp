/*
 * Turns one SSDP datagram into a device record by separate substring searches over a bounded,
 * terminated copy of its text. Address, server, identity and kind are read in that order into a
 * local set of fields. A bad address line, identity or kind drops the message, while a server line
 * that cannot be read only leaves its fields empty. The caller's record is written after all steps
 * have passed, so a dropped message leaves it as it was.
 */
#include "ReferenceMulticastParser.h"

#include "SearchDeviceThread/SearchDeviceMulticastThread.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

const std::size_t kMaxDatagram = 1024;
// The final copies move this many bytes into each text field of the record, so it must not exceed
// the size of those fields.
const std::size_t kFieldSize = 32;
const std::size_t kProductTextSize = 64;

// Copies [from, to) into a zeroed field, cut so that the terminator always fits.
void CopyCut(char* field, std::size_t fieldSize, const char* from, const char* to)
{
    // A 40-character value going into a 32-byte field keeps its first 31 characters. The end must
    // not lie before the start, as the cast would turn a negative length into a huge one.
    std::size_t count = std::min(static_cast<std::size_t>(to - from), fieldSize - 1);
    std::memcpy(field, from, count);
    field[count] = '\0';
}

void CopyCut(char* field, std::size_t fieldSize, const char* from)
{
    CopyCut(field, fieldSize, from, from + std::strlen(from));
}

struct Fields {
    char id[kFieldSize] = {};
    char ip[kFieldSize] = {};
    char host[kFieldSize] = {};
    char product[kFieldSize] = {};
    char extra[kFieldSize] = {};
    char serverVersion[kFieldSize] = {};
    char factory[kFieldSize] = {};
    // Holds the whole factory/host/product/extra text before it is split, so the four parts
    // together are cut at 63 characters before each is cut at 31.
    char productText[kProductTextSize] = {};
};

// The first place where the header name (upper case, with its colon) stands
// either spelled exactly anywhere, or in any case at the start of a line.
const char* FindHeader(const char* text, const char* name)
{
    // For "NTS:", the text "XNTS:" matches at its second character, "xnts:" does not match, and
    // "nts:" matches right after a line break. The name must be passed in upper case, because only
    // the text's letters are raised.
    const std::size_t length = std::strlen(name);
    for (const char* at = text; *at != '\0'; ++at) {
        if (std::strncmp(at, name, length) == 0)
            return at;
        const bool lineStart = at == text || at[-1] == '\r' || at[-1] == '\n';
        if (!lineStart)
            continue;
        std::size_t i = 0;
        while (i < length && at[i] != '\0' && std::toupper(static_cast<unsigned char>(at[i])) == name[i])
            ++i;
        if (i == length)
            return at;
    }
    return nullptr;
}

// The address is the sender's; a LOCATION line without "//" drops the message.
bool ParseAddress(const char* text, const std::string& fromIP, Fields& out)
{
    CopyCut(out.ip, sizeof out.ip, fromIP.c_str());
    const char* location = FindHeader(text, "LOCATION:");
    if (location == nullptr)
        return true;
    static const char kSlashes[] = "//";
    const char* value = location + std::strlen("LOCATION:");
    // Ends the search at this line, so a "//" on a later line cannot make up for one missing here.
    // An empty value is dropped as well.
    const char* lineEnd = value + std::strcspn(value, "\r\n");
    return std::search(value, lineEnd, kSlashes, kSlashes + 2) != lineEnd;
}

// SERVER: ZEXA/version, any text, factory/host/product/extra. Whatever cannot
// be found leaves the rest empty; the message is still good.
void ParseServer(const char* text, Fields& out)
{
    // "SERVER: ZEXA/2.1, UPnP/1.0, ZORVA/nas-one/N2/fw-5.1" gives version 2.1, factory ZORVA, host
    // nas-one, product N2 and extra fw-5.1. Each early return keeps the fields filled so far.
    const char* server = FindHeader(text, "SERVER:");
    if (server == nullptr)
        return;
    const char* token = std::strstr(server + std::strlen("SERVER:"), "ZEXA/");
    if (token == nullptr)
        return;
    const char* version = token + std::strlen("ZEXA/");
    const char* firstComma = std::strchr(version, ',');
    if (firstComma == nullptr)
        return;
    CopyCut(out.serverVersion, sizeof out.serverVersion, version, firstComma);
    const char* secondComma = std::strchr(firstComma + 1, ',');
    // The product text starts two characters on; never step over the terminator.
    if (secondComma == nullptr || secondComma[1] == '\0')
        return;
    const char* productStart = secondComma + 2;
    const char* cr = std::strchr(productStart, '\r');
    if (cr == nullptr)
        return;
    CopyCut(out.productText, sizeof out.productText, productStart, cr);

    const char* segment = out.productText;
    const char* slash = std::strchr(segment, '/');
    if (slash == nullptr)
        return;
    CopyCut(out.factory, sizeof out.factory, segment, slash);
    segment = slash + 1;
    slash = std::strchr(segment, '/');
    if (slash == nullptr)
        return;
    CopyCut(out.host, sizeof out.host, segment, slash);
    segment = slash + 1;
    slash = std::strchr(segment, '/');
    // Without a third slash the rest is the product and extra stays empty. With one, extra takes
    // everything behind it, further slashes included.
    if (slash == nullptr) {
        CopyCut(out.product, sizeof out.product, segment);
        return;
    }
    CopyCut(out.product, sizeof out.product, segment, slash);
    CopyCut(out.extra, sizeof out.extra, slash + 1);
}

bool ParseIdentity(const char* text, Fields& out)
{
    const char* usn = FindHeader(text, "USN:");
    if (usn == nullptr)
        return false;
    const char* uuid = std::strstr(usn + std::strlen("USN:"), "uuid:");
    if (uuid == nullptr)
        return false;
    const char* idStart = uuid + std::strlen("uuid:");
    const char* idEnd = std::strstr(idStart, "::");
    if (idEnd == nullptr)
        return false;
    // A UUID in its usual 36-character form is longer than the field, so its first 31 characters
    // become the id.
    CopyCut(out.id, sizeof out.id, idStart, idEnd);
    return true;
}

bool ParseKind(char* text, int32_t& type)
{
    // A search answer starts with the HTTP status line and is type 1 without a look at its
    // headers.
    if (std::strncmp(text, "HTTP", 4) == 0) {
        type = 1;
        return true;
    }
    if (std::strncmp(text, "NOTIFY", 6) != 0)
        return false;
    if (std::strstr(text, "rootdevice") == nullptr)
        return false;
    // The cast takes off only the const that FindHeader added; the text is the caller's own
    // writable buffer.
    char* nts = const_cast<char*>(FindHeader(text, "NTS:"));
    if (nts == nullptr)
        return false;
    const char* value = CSearchDeviceMulticastThread::str_ltrim(nts + std::strlen("NTS:"));
    // Compares the beginning of the value only. A notice with some other NTS value is kept as type
    // 0, whereas one without the header is dropped.
    if (std::strncmp(value, "ssdp:alive", std::strlen("ssdp:alive")) == 0)
        type = 2;
    else if (std::strncmp(value, "ssdp:byebye", std::strlen("ssdp:byebye")) == 0)
        type = 4;
    else
        type = 0;
    return true;
}

} // namespace

bool ReferenceParseMulticastMessage(const char* data, int length, const std::string& fromIP,
                                    deviceinfo& record)
{
    if (data == nullptr || length <= 0)
        return false;
    // A terminated copy of the datagram's text: no search below can run past it.
    char text[kMaxDatagram + 1];
    // Stops at the first zero byte, at length or at 1024, whichever comes first, so the terminator
    // fits even for a longer datagram.
    std::size_t size = strnlen(data, std::min(static_cast<std::size_t>(length), kMaxDatagram));
    std::memcpy(text, data, size);
    text[size] = '\0';

    if (std::strstr(text, "ZEXA") == nullptr)
        return false;
    Fields fields;
    if (!ParseAddress(text, fromIP, fields))
        return false;
    ParseServer(text, fields);
    if (!ParseIdentity(text, fields))
        return false;
    int32_t type = 0;
    if (!ParseKind(text, type))
        return false;

    // Whole arrays are copied, and these started zeroed, so the bytes behind each terminator are
    // zero in the record too.
    record.clear();
    std::memcpy(record.id, fields.id, kFieldSize);
    std::memcpy(record.ip, fields.ip, kFieldSize);
    std::memcpy(record.host, fields.host, kFieldSize);
    std::memcpy(record.product, fields.product, kFieldSize);
    std::memcpy(record.extra, fields.extra, kFieldSize);
    std::memcpy(record.serverVersion, fields.serverVersion, kFieldSize);
    std::memcpy(record.factory, fields.factory, kFieldSize);
    record.type = type;
    return true;
}
