#include "DeviceText.h"

#include <clocale>
#include <cstring>
#include <cwchar>
#include <locale.h>

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

// Length of the well-formed sequence at text[i], or 0 when it is ill-formed;
// on 0, *bad is the length of the maximal subpart to replace.
std::size_t SequenceLength(const unsigned char* text, std::size_t size, std::size_t i, std::size_t* bad)
{
    unsigned char lead = text[i];
    *bad = 1;
    if (lead < 0x80)
        return 1;
    std::size_t need;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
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
        if (i + k >= size || text[i + k] < lo || text[i + k] > hi) {
            *bad = k;
            return 0;
        }
    }
    return need;
}

bool IsControl(const unsigned char* sequence, std::size_t length)
{
    if (length == 1)
        return sequence[0] < 0x20 || sequence[0] == 0x7F;
    return length == 2 && sequence[0] == 0xC2 && sequence[1] <= 0x9F; // U+0080..U+009F
}

std::string Clean(const std::string& bytes, bool dropControls)
{
    const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 1;
        std::size_t length = SequenceLength(text, bytes.size(), i, &bad);
        if (length == 0) {
            out += kReplacement;
            i += bad;
            continue;
        }
        if (dropControls && IsControl(text + i, length))
            out += kReplacement;
        else
            out.append(bytes, i, length);
        i += length;
    }
    return out;
}

} // namespace

std::string FieldText(const char (&field)[32]) { return std::string(field, strnlen(field, sizeof field)); }

std::string ToValidUtf8(const std::string& bytes) { return Clean(bytes, false); }

std::string ToDisplayText(const std::string& bytes) { return Clean(bytes, true); }

namespace {

// The code point of the well-formed sequence at text[i]; i moves past it.
char32_t NextCodePoint(const std::string& text, std::size_t& i)
{
    unsigned char lead = static_cast<unsigned char>(text[i++]);
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t point = more == 0 ? lead : lead & (0x3F >> more);
    for (; more > 0 && i < text.size(); --more)
        point = (point << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    return point;
}

// wcwidth answers for the calling thread's locale; the widths of Unicode are
// wanted whatever the user's locale, so they are asked of C.UTF-8.
locale_t Utf8Locale()
{
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return utf8;
}

} // namespace

std::size_t DisplayWidth(const std::string& utf8)
{
    locale_t unicode = Utf8Locale();
    locale_t previous = unicode != nullptr ? uselocale(unicode) : nullptr;
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        int columns = wcwidth(static_cast<wchar_t>(NextCodePoint(utf8, i)));
        // Unprintable or unassigned: the terminal shows something, likely one column wide.
        width += columns < 0 ? 1 : static_cast<std::size_t>(columns);
    }
    if (previous != nullptr)
        uselocale(previous);
    return width;
}
