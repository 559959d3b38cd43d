// The local IPv4 links a finder probes and takes Hello and Bye from.
#pragma once

#include <cstdint>
#include <vector>

namespace wsd {

struct Link {
    uint32_t address = 0; // host order
    uint32_t mask = 0;
};

// Each up, multicast-capable interface's IPv4 address but loopback's.
std::vector<Link> LocalLinks();

} // namespace wsd
