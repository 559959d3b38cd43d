// Raw mode: given bytes, or generated device answers, sent as fast as the
// socket takes them, for bad-input, flood and burst tests.
#pragma once

#include "SimDevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nasscout::sim {

enum class BurstKind { SearchAnswer, Broadcast, Alive, Byebye };

struct RawOptions {
    std::string toAddress;
    unsigned short toPort = 0;
    unsigned short fromPort = 0; // 0: any
    std::vector<uint8_t> payload;
    long count = 1; // times the payload is sent
    long burst = 0; // if > 0: this many different device answers instead
    BurstKind burstKind = BurstKind::SearchAnswer;
    SimDevice burstTemplate; // id and host get "-N" appended
    // If set: the N-th datagram names this address plus N - 1 in LOCATION
    // (forged floods); otherwise the template's location or ownAddress.
    std::string burstLocationFrom;
    std::string ownAddress;
    bool quiet = false; // no line per datagram (floods)
};

// "0b 01 00..." or "0b0100..."; whitespace and ':' ignored. Throws on bad input.
std::vector<uint8_t> ParseHex(const std::string& text);

// The N-th generated device of a burst (N from 1).
SimDevice BurstDevice(const SimDevice& base, long n);

// The dotted quad `n - 1` addresses after `first` (n from 1). Throws on a bad
// address or past 255.255.255.255.
std::string BurstLocation(const std::string& first, long n);

// Returns the number of datagrams that failed to send.
long SendRaw(const RawOptions& options);

} // namespace nasscout::sim
