#include "DisplayWidth.h"

#include <cwchar>
#include <locale.h>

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
