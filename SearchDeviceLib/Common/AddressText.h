// An IPv4 address as text, the way inet_ntop writes it ("10.231.0.5"), without
// the printf that inet_ntop (and so Asio's to_string) runs: the receive loop
// renders the sender of nearly every datagram when many hosts send at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// address in host byte order, as Asio's address_v4::to_uint gives it.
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
