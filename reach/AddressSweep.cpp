#include "AddressSweep.h"

#include <algorithm>

namespace nasscout {
namespace {

using Clock = std::chrono::steady_clock;

std::chrono::nanoseconds Spacing(int rate)
{
    rate = std::clamp(rate, kMinSweepRate, kMaxSweepRate);
    return std::chrono::nanoseconds(std::chrono::seconds(kDatagramsPerAddress)) / rate;
}

// How far a schedule may fall behind and still catch up: any second then
// holds at most (1 + lag) x rate datagrams and one address more, within 5 per
// cent of the rate.
std::chrono::nanoseconds AllowedLag(int rate)
{
    rate = std::clamp(rate, kMinSweepRate, kMaxSweepRate);
    const auto lag = std::chrono::milliseconds(50) -
                     std::chrono::nanoseconds(std::chrono::seconds(1)) * kDatagramsPerAddress / rate;
    return std::max(lag, std::chrono::nanoseconds(0));
}

} // namespace

std::chrono::nanoseconds SweepDuration(uint64_t count, int rate)
{
    return count == 0 ? std::chrono::nanoseconds(0) : Spacing(rate) * static_cast<int64_t>(count - 1);
}

SweepSchedule::SweepSchedule(int rate, Clock::time_point start)
    : m_spacing(Spacing(rate)), m_lag(AllowedLag(rate)), m_due(start)
{
}

SweepSchedule::Clock::time_point SweepSchedule::NextDue(Clock::time_point now)
{
    if (now - m_due > m_lag)
        m_due = now - m_lag;
    return m_due;
}

} // namespace nasscout
