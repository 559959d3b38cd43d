/*
 * Finds the longest prefix of the text that is a decimal number and converts only that slice, so
 * "12.5pt" gives 12.5.
 */
#include "FontSize.h"

#include <cctype>
#include <cmath>
#include <locale>
#include <sstream>

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

double ReadFontSize(const std::optional<std::string>& text)
{
    if (!text)
        return 0;
    const std::string& s = *text;
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    std::size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++digits;
    }
    // A sign or a point alone has no digit and reads as 0, while ".5" and "5." each have one and
    // go on.
    if (digits == 0)
        return 0;
    // An exponent counts only when at least one digit follows it.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // j looks ahead while i stays put, so "12em" still ends after the 12.
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j]))
                ++j;
            i = j;
        }
    }
    // Converted in the classic locale: the decimal point is always '.'.
    std::istringstream in(s.substr(start, i - start));
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    // A number too large for a double, such as 1e999, reads as 0.
    if (in.fail() || !std::isfinite(value))
        return 0;
    return value;
}
