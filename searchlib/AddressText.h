// An IPv4 address as text, both ways: the one reading of a dotted address that
// the library, the registry's neighbours and both front ends share, and the
// rendering the receive loop uses for the sender of nearly every datagram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nasscout {

// Exactly four decimal parts of 0..255 parted by dots, as inet_pton reads them:
// no leading zero ("010" could mean octal to inet_aton), no sign, no blank, no
// shortened form ("10.1"), nothing after the last part (not even a NUL).
// address in host byte order; untouched when the text is refused.
inline bool ParseIPv4(std::string_view text, std::uint32_t& address)
{
    std::uint32_t value = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at == text.size() || text[at] != '.')
                return false;
            ++at;
        }
        const std::size_t first = at;
        unsigned number = 0;
        while (at < text.size() && at - first < 3 && text[at] >= '0' && text[at] <= '9')
            number = number * 10 + static_cast<unsigned>(text[at++] - '0');
        const std::size_t digits = at - first;
        if (digits == 0 || number > 255 || (digits > 1 && text[first] == '0'))
            return false;
        value = (value << 8) | number;
    }
    if (at != text.size())
        return false;
    address = value;
    return true;
}

// address in host byte order, as Asio's address_v4::to_uint gives it; the text
// inet_ntop writes ("10.231.0.5"), without its printf.
inline void AssignIPv4Text(std::uint32_t address, std::string& text)
{
    char out[15];
    std::size_t length = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned part = (address >> shift) & 0xffu;
        if (part >= 100)
            out[length++] = static_cast<char>('0' + part / 100);
        if (part >= 10)
            out[length++] = static_cast<char>('0' + part / 10 % 10);
        out[length++] = static_cast<char>('0' + part % 10);
        if (shift > 0)
            out[length++] = '.';
    }
    text.assign(out, length);
}

inline std::string FormatIPv4(std::uint32_t address)
{
    std::string text;
    AssignIPv4Text(address, text);
    return text;
}

} // namespace nasscout
