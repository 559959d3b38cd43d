// A listener in a device host that sees what the finder puts on the wire,
// destination address included (a plain receive cannot tell a limited
// broadcast or a group datagram from one sent to the host itself).
#pragma once

#include "UdpProbe.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace e2e {

struct TappedDatagram {
    std::string bytes;
    std::string fromAddress;
    uint16_t fromPort = 0;
    std::string toAddress; // the IP header's destination
};

class WireTap {
  public:
    // Wildcard socket on port in host ns, with SO_REUSEADDR so that a simulator
    // may share the port; joined to group unless it is empty.
    WireTap(const std::string& ns, uint16_t port, const std::string& group = "");

    std::optional<TappedDatagram> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The next datagram from fromAddress whose bytes start with prefix; others are skipped.
    std::optional<TappedDatagram> ReceiveFrom(const std::string& fromAddress, const std::string& prefix,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(10));

  private:
    nasscout::lan::UdpProbe m_probe;
};

} // namespace e2e
