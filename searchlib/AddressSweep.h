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

// Never more than rate datagrams in any second: each send starts at least
// kDatagramsPerAddress / rate seconds after the previous one ended, so a send
// that comes late is not made up for by a burst. False when the wait hook
// stopped the sweep.
bool SweepAddresses(const std::vector<AddressRange>& ranges, int rate, const SweepHooks& hooks);

// How long a sweep of count addresses takes at rate.
std::chrono::nanoseconds SweepDuration(uint64_t count, int rate);

} // namespace nasscout
