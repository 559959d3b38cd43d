// The simulator's side of the two discovery protocols, as plain byte builders
// and checks, so that tests can hold them against the wire byte for byte.
#pragma once

#include "SimDevice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nasscout::sim {

// The protocol's numbers and texts again, apart from the library's
// SearchProtocol.h on purpose: the simulator (and the tests, which use these)
// check the library from outside, so a change on one side shows as a failing
// exchange instead of passing unnoticed.
inline constexpr const char* kGroup = "239.143.255.250";
inline constexpr unsigned short kSsdpPort = 1900;
inline constexpr unsigned short kDeviceBroadcastPort = 68; // devices listen here
inline constexpr unsigned short kFinderBroadcastPort = 67; // and answer to here
inline constexpr const char* kSearchTarget = "urn:schemas-upnp-org:device:HomeNasDevice:1";
inline constexpr std::size_t kBroadcastLength = 148;
inline constexpr std::size_t kBroadcastTextOffset = 20;
inline constexpr std::size_t kBroadcastTextLength = 128;

using BroadcastPacket = std::array<uint8_t, kBroadcastLength>;

// A search request: exactly 148 bytes whose first byte is 11.
bool IsBroadcastRequest(const uint8_t* data, std::size_t length);

// "id=ID&host=HOST&vendor=MAKER&product=PRODUCT"
std::string BroadcastText(const SimDevice& device);

// op 12, type 1, the text from byte 20 (cut to 128 bytes), every other byte zero.
BroadcastPacket BroadcastReply(const SimDevice& device);

// "ZEXA/VERSION, UPnP/1.0, MAKER/HOST/PRODUCT/EXTRA"
std::string ServerValue(const SimDevice& device);

// "http://ADDRESS:PORT/description.xml", ADDRESS being the device's location
// or else ownAddress.
std::string LocationUrl(const SimDevice& device, const std::string& ownAddress);

// "uuid:ID::upnp:rootdevice"
std::string UsnValue(const SimDevice& device);

// The answer to an M-SEARCH:
//   HTTP/1.1 200 OK, CACHE-CONTROL, EXT, LOCATION, SERVER, ST, USN, empty line.
std::string SearchAnswer(const SimDevice& device, const std::string& ownAddress);

// NOTIFY * HTTP/1.1 with HOST, CACHE-CONTROL, LOCATION, NT: upnp:rootdevice,
// NTS: ssdp:alive or ssdp:byebye, SERVER, USN, empty line.
std::string Notify(const SimDevice& device, const std::string& ownAddress, bool alive);

struct SearchRequest {
    std::string st;
    int mx = 0; // seconds; 0 when absent or not a number
};

// An M-SEARCH request line followed by headers (names case-insensitive,
// values trimmed); nullopt for anything else.
std::optional<SearchRequest> ParseSearchRequest(std::string_view datagram);

// The datagram as one log-safe line: printable ASCII kept, CR LF as "\r\n",
// other bytes as \xHH; at most limit bytes shown.
std::string Printable(const uint8_t* data, std::size_t length, std::size_t limit = 96);

} // namespace nasscout::sim
