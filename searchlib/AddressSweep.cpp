#include "AddressSweep.h"

#include <algorithm>
#include <thread>

namespace nasscout {
namespace {

using Clock = std::chrono::steady_clock;

std::chrono::nanoseconds Spacing(int rate)
{
    rate = std::clamp(rate, 1, kMaxSweepRate);
    return std::chrono::nanoseconds(std::chrono::seconds(kDatagramsPerAddress)) / rate;
}

} // namespace

std::chrono::nanoseconds SweepDuration(uint64_t count, int rate)
{
    return count == 0 ? std::chrono::nanoseconds(0) : Spacing(rate) * static_cast<int64_t>(count - 1);
}

bool SweepAddresses(const std::vector<AddressRange>& ranges, int rate, const SweepHooks& hooks)
{
    const std::chrono::nanoseconds spacing = Spacing(rate);
    const uint64_t total = CountAddresses(ranges);
    uint64_t done = 0;
    Clock::time_point allowed = Clock::now();
    for (const AddressRange& range : ranges) {
        for (uint64_t at = range.first; at <= range.last; ++at) {
            // A wait may end early (a signal): wait again until the slot is due.
            for (Clock::time_point now = Clock::now(); now < allowed; now = Clock::now()) {
                if (hooks.wait) {
                    if (hooks.wait(allowed - now))
                        return false;
                } else {
                    std::this_thread::sleep_until(allowed);
                }
            }
            hooks.send(static_cast<uint32_t>(at));
            // From the moment it went, not from when it was due: a late send
            // is never made up for by a burst.
            allowed = Clock::now() + spacing;
            ++done;
            if (hooks.progress)
                hooks.progress(done, total);
        }
    }
    return true;
}

} // namespace nasscout
