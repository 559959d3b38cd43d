// The address a flood device sends from and names in LOCATION: the finder keys
// an entry by the sender, so each device needs one of its own.
#pragma once

#include <string>

namespace nasscout::bench {

// Device i (from 0) of a flood: 10.231.NET.1 to .250, then the /24s after NET,
// never a .0 or a .255.
inline std::string FloodAddress(int net, long device)
{
    return "10.231." + std::to_string(net + device / 250) + "." + std::to_string(device % 250 + 1);
}

} // namespace nasscout::bench
