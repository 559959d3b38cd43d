// The IPv4 subnets of this machine's own interfaces: what broadcast and
// multicast already reach, so a unicast search there would only repeat them.
#pragma once

#include <cstdint>
#include <vector>

namespace nasscout {

struct LocalSubnet {
    uint32_t address = 0; // host byte order
    uint32_t mask = 0;
    bool Contains(uint32_t other) const { return (other & mask) == (address & mask); }
};

// Every interface that is up and has an IPv4 address, loopback included.
std::vector<LocalSubnet> LocalSubnets();
bool OnLocalLink(uint32_t address, const std::vector<LocalSubnet>& subnets);

} // namespace nasscout
