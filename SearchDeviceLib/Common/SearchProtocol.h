// The two discovery protocols' fixed numbers and texts: one place for the
// library's workers and for the preflight that checks them. The simulator and
// the tests keep copies of their own on purpose (see sim/SimWire.h).
#pragma once

namespace SearchProtocol {

// Broadcast: the 148-byte request leaves the finder's port to the devices'.
inline constexpr unsigned short kFinderBroadcastPort = 67;
inline constexpr unsigned short kDeviceBroadcastPort = 68;
inline constexpr char kBroadcastAddress[] = "255.255.255.255";

// Multicast: the group and the port both sides use.
inline constexpr char kMulticastGroup[] = "239.143.255.250";
inline constexpr unsigned short kMulticastPort = 1900;

// Per-address workers: the first one's port, and the step to the next one's.
inline constexpr int kFirstPerAddressPort = 1530;
inline constexpr int kPerAddressPortStep = 20;

// A multicast-family worker whose set-up failed tries the next port, at most
// this often in its life.
inline constexpr int kMaxSetUpRetries = 20;

} // namespace SearchProtocol

// The search request, sent whole (129 bytes, the NUL stays home) for every search.
inline constexpr char upnp_searchfmt[130] = "M-SEARCH * HTTP/1.1\r\n"
                                            "HOST: 239.143.255.250:1900\r\n"
                                            "ST: urn:schemas-upnp-org:device:HomeNasDevice:1\r\n"
                                            "MAN: \"ssdp:discover\"\r\n"
                                            "MX: 3\r\n"
                                            "\r\n";
static_assert(sizeof upnp_searchfmt == 130, "the search request is 129 characters");
