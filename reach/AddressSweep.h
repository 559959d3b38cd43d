// The pace of a sweep, a search to every address of some ranges at a bounded
// rate, so that a wide range does not flood the network or the devices on it.
#pragma once

#include "SearchTargets.h"

#include <chrono>
#include <cstdint>

namespace nasscout {

constexpr int kDefaultSweepRate = 500; // datagrams per second
constexpr int kMaxSweepRate = 5000;
// An address costs two datagrams sent together: below this an odd rate could
// not be kept within a tenth in every second.
constexpr int kMinSweepRate = 10;
// One search to one address is two datagrams: the request to port 68 and the M-SEARCH to 1900.
constexpr int kDatagramsPerAddress = 2;

// When each send of a sweep is due, for the search session's polls. Sends are
// due every kDatagramsPerAddress / rate seconds; one that comes late may be followed by
// others sooner, but the schedule never lags more than 50 ms behind (less at
// low rates), so no second ever holds more than 5 per cent over the rate.
class SweepSchedule {
  public:
    using Clock = std::chrono::steady_clock;
    explicit SweepSchedule(int rate, Clock::time_point start = Clock::now());
    // When the next send may go: never before it is due, and never further
    // back than the lag allows (what a stall lost stays lost).
    Clock::time_point NextDue(Clock::time_point now);
    // The send that was due went.
    void Sent() { m_due += m_spacing; }

  private:
    std::chrono::nanoseconds m_spacing;
    std::chrono::nanoseconds m_lag;
    Clock::time_point m_due;
};

// How long a sweep of count addresses takes at rate.
std::chrono::nanoseconds SweepDuration(uint64_t count, int rate);

} // namespace nasscout
