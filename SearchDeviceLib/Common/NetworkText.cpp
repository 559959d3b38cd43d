/*
 * Turns bytes from the network into text that can go into a log line or a 32-byte record field.
 * Well-formed UTF-8 passes through unchanged, while control characters and bytes that form no
 * valid sequence become four-character \xHH escapes. The string and field variants of NetworkText
 * share NetworkTextInto, and PutFieldText shortens its result with CutNetworkText, which knows the
 * escape form and so never leaves half of one.
 */
#include "NetworkText.h"

#include <cstring>

namespace {

std::size_t FieldLength(const char (&field)[32]) { return strnlen(field, sizeof field); }

// Length of the well-formed UTF-8 sequence starting at text[i], or 0.
std::size_t SequenceLength(const unsigned char* text, std::size_t size, std::size_t i)
{
    unsigned char lead = text[i];
    if (lead < 0x80)
        return 1;
    std::size_t need;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    // C0 and C1 could only start overlong forms, so they end in the 0 branch together with stray
    // continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < need; ++k) {
        unsigned char lo = k == 1 ? low : 0x80;
        unsigned char hi = k == 1 ? high : 0xBF;
        if (i + k >= size || text[i + k] < lo || text[i + k] > hi)
            return 0;
    }
    return need;
}

bool IsControl(const unsigned char* sequence, std::size_t length)
{
    if (length == 1)
        return sequence[0] < 0x20 || sequence[0] == 0x7F;
    return length == 2 && sequence[0] == 0xC2 && sequence[1] <= 0x9F; // U+0080..U+009F
}

char* AppendEscaped(char* out, unsigned char byte)
{
    static const char kHex[] = "0123456789ABCDEF";
    *out++ = '\\';
    *out++ = 'x';
    *out++ = kHex[byte >> 4];
    *out++ = kHex[byte & 0x0F];
    return out;
}

} // namespace

// out needs room for 4 * length characters, since every input byte may become an escape. No
// terminator is written; the return value is the only length.
std::size_t NetworkTextInto(char* out, const char* bytes, std::size_t length)
{
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    char* at = out;
    std::size_t i = 0;
    while (i < length) {
        std::size_t sequence = SequenceLength(text, length, i);
        if (sequence == 0) {
            // Only the one byte is consumed, so a valid character behind it survives: E2 41 gives
            // \xE2 followed by A.
            at = AppendEscaped(at, text[i]);
            ++i;
            continue;
        }
        if (IsControl(text + i, sequence)) {
            for (std::size_t k = 0; k < sequence; ++k)
                at = AppendEscaped(at, text[i + k]);
        } else {
            std::memcpy(at, bytes + i, sequence);
            at += sequence;
        }
        i += sequence;
    }
    return static_cast<std::size_t>(at - out);
}

std::string NetworkText(const char* bytes, std::size_t length)
{
    std::string out(4 * length, '\0');
    out.resize(NetworkTextInto(&out[0], bytes, length));
    return out;
}

std::string NetworkText(const std::string& bytes) { return NetworkText(bytes.data(), bytes.size()); }

std::string FieldBytes(const char (&field)[32]) { return std::string(field, FieldLength(field)); }

std::string NetworkFieldText(const char (&field)[32]) { return NetworkText(field, FieldLength(field)); }

std::string CutNetworkText(std::string text, std::size_t max)
{
    if (text.size() <= max)
        return text;
    // text is longer than max here, so text[cut], the first character dropped, exists.
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut; // never split a UTF-8 sequence
    // 29 letters followed by \xFF, cut at 31, would end in \x; back = 2 finds the backslash at 29
    // and the cut moves there.
    for (std::size_t back = 1; back <= 3 && back <= cut; ++back)
        if (text.compare(cut - back, 2, "\\x") == 0) {
            cut -= back; // nor an escaped byte
            break;
        }
    text.resize(cut);
    return text;
}

void PutFieldText(char (&field)[32], const std::string& bytes)
{
    // At most 31 characters, so the zeroed field keeps its terminator. A NUL among the bytes has
    // become \x00 and cannot end the text early.
    const std::string text = CutNetworkText(NetworkText(bytes), sizeof field - 1);
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), text.size());
}
