// A search is sent three times, about 250 ms apart: broadcast and multicast
// frames get no acknowledgement, and one lost datagram must not hide a device.
// Both front ends repeat their searches by these numbers.
#pragma once

#include <chrono>

namespace nasscout {

constexpr int kSearchSends = 3;
constexpr std::chrono::milliseconds kSearchRepeatGap{250};

} // namespace nasscout
