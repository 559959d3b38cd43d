// What every record a parser reports must satisfy, whatever bytes came in.
#pragma once

#include "Common/CommonStruct.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

inline void CheckTextField(const char (&field)[32])
{
    if (std::memchr(field, '\0', sizeof field) == nullptr)
        std::abort(); // a text field without its terminator
}

inline void CheckRecord(const deviceinfo& record)
{
    CheckTextField(record.id);
    CheckTextField(record.ip);
    CheckTextField(record.host);
    CheckTextField(record.product);
    CheckTextField(record.extra);
    CheckTextField(record.serverVersion);
    CheckTextField(record.factory);
    if (record.ttl != 60)
        std::abort();
    // Whatever a datagram says, the address is an IPv4 address the user could open.
    in_addr address;
    if (inet_pton(AF_INET, record.ip, &address) != 1)
        std::abort();
}

// The datagram as the receive loop delivers it: at most 1024 bytes, in a heap
// block of exactly that size, so that any read past it is caught.
inline std::vector<char> Datagram(const uint8_t* data, size_t size)
{
    if (size > 1024)
        size = 1024;
    return std::vector<char>(data, data + size);
}
