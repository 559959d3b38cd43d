// Sends a search to every address of some ranges at a bounded rate, so that a
// wide range does not flood the network or the devices on it.
#pragma once

#include "SearchTargets.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace nasscout {

constexpr int kDefaultSweepRate = 500; // datagrams per second
constexpr int kMaxSweepRate = 5000;
// An address costs two datagrams sent together: below this an odd rate could
// not be kept within a tenth in every second.
constexpr int kMinSweepRate = 10;
// One search to one address is two datagrams: the request to port 68 and the M-SEARCH to 1900.
constexpr int kDatagramsPerAddress = 2;

struct SweepHooks {
    // Sends the search to one address.
    std::function<void(uint32_t address)> send;
    // Waits this long, or less if stopped; true stops the sweep. Default: sleeps.
    std::function<bool(std::chrono::nanoseconds)> wait;
    // After each address: how many are done of how many.
    std::function<void(uint64_t done, uint64_t total)> progress;
};

// Sends are due every kDatagramsPerAddress / rate seconds, never before they
// are due. A sweep that falls behind catches up by at most 50 ms (less at low
// rates), so no second ever holds more than 5 per cent over the rate. False
// when the wait hook stopped the sweep.
bool SweepAddresses(const std::vector<AddressRange>& ranges, int rate, const SweepHooks& hooks);

// How long a sweep of count addresses takes at rate.
std::chrono::nanoseconds SweepDuration(uint64_t count, int rate);

} // namespace nasscout
