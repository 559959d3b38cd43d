// The two records that cross the whole system: the device record handed to the
// result callback and the 148-byte broadcast search request and reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// One device as a worker reports it. Travels through the C callback as a plain
// 240-byte block, so it has no virtual functions and is copied byte for byte.
struct deviceinfo {
    char id[32];
    char ip[32];
    char host[32];
    char product[32];
    char extra[32];
    char serverVersion[32];
    char factory[32];
    int32_t type; // 0 none, 1 search answer, 2 alive notice, 4 goodbye notice
    int64_t ttl;  // 60 in every record a worker builds

    deviceinfo() { clear(); }

    void clear()
    {
        std::memset(id, 0, sizeof id);
        std::memset(ip, 0, sizeof ip);
        std::memset(host, 0, sizeof host);
        std::memset(product, 0, sizeof product);
        std::memset(extra, 0, sizeof extra);
        std::memset(serverVersion, 0, sizeof serverVersion);
        std::memset(factory, 0, sizeof factory);
        type = 0;
        ttl = 60;
    }

    // Text fields compare as strings of at most 32 bytes: bytes after the
    // terminator never matter. ttl is not part of a device's identity.
    bool compare(const deviceinfo& other) const
    {
        return std::strncmp(id, other.id, 32) == 0 && std::strncmp(ip, other.ip, 32) == 0 &&
               std::strncmp(host, other.host, 32) == 0 && std::strncmp(product, other.product, 32) == 0 &&
               std::strncmp(extra, other.extra, 32) == 0 &&
               std::strncmp(serverVersion, other.serverVersion, 32) == 0 &&
               std::strncmp(factory, other.factory, 32) == 0 && type == other.type;
    }

    // strncpy pads with zeros, so no characters of a longer old text survive.
    void alterValue(const deviceinfo& other)
    {
        std::strncpy(id, other.id, 32);
        std::strncpy(ip, other.ip, 32);
        std::strncpy(host, other.host, 32);
        std::strncpy(product, other.product, 32);
        std::strncpy(extra, other.extra, 32);
        std::strncpy(serverVersion, other.serverVersion, 32);
        std::strncpy(factory, other.factory, 32);
        ttl = other.ttl;
        type = other.type;
    }
};

static_assert(sizeof(deviceinfo) == 240, "deviceinfo is a 240-byte wire block");
static_assert(offsetof(deviceinfo, id) == 0, "deviceinfo layout");
static_assert(offsetof(deviceinfo, ip) == 32, "deviceinfo layout");
static_assert(offsetof(deviceinfo, host) == 64, "deviceinfo layout");
static_assert(offsetof(deviceinfo, product) == 96, "deviceinfo layout");
static_assert(offsetof(deviceinfo, extra) == 128, "deviceinfo layout");
static_assert(offsetof(deviceinfo, serverVersion) == 160, "deviceinfo layout");
static_assert(offsetof(deviceinfo, factory) == 192, "deviceinfo layout");
static_assert(offsetof(deviceinfo, type) == 224, "deviceinfo layout");
static_assert(offsetof(deviceinfo, ttl) == 232, "deviceinfo layout");

// The broadcast search request and reply, byte for byte as on the wire.
struct dhcppacket {
    uint8_t op; // 11 in a request, 12 in a device reply
    uint8_t type;
    uint8_t reserved1;
    uint8_t reserved2;
    uint8_t marker[4];
    uint8_t reserved3[4];
    uint8_t reserved4[4];
    uint8_t reserved5[4];
    char text[128]; // key=value pairs joined by '&', NUL-terminated unless full
};

static_assert(sizeof(dhcppacket) == 148, "dhcppacket is a 148-byte datagram");
static_assert(offsetof(dhcppacket, marker) == 4, "dhcppacket layout");
static_assert(offsetof(dhcppacket, text) == 20, "dhcppacket layout");

// The request sent when the caller brings none: 0B 01 00 00 FF FF FF FF, then zeros.
inline void InitDefaultSearchPacket(dhcppacket& packet)
{
    std::memset(&packet, 0, sizeof packet);
    packet.op = 11;
    packet.type = 1;
    packet.reserved1 = 0;
    packet.reserved2 = 0;
    std::memset(packet.marker, 0xFF, sizeof packet.marker);
}
