// The sweep's rate is a ceiling: sends are never closer together than the
// rate allows, and a late start is not made up for by a burst.
#include "AddressSweep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace nasscout;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<AddressRange> Range(const char* text) { return ParseTarget(text).ranges; }

TEST(AddressSweep, SendsEveryAddressOnceInOrderWithProgress)
{
    std::vector<uint32_t> sent;
    std::vector<uint64_t> done;
    SweepHooks hooks;
    hooks.send = [&](uint32_t address) { sent.push_back(address); };
    hooks.progress = [&](uint64_t d, uint64_t total) {
        EXPECT_EQ(7u, total);
        done.push_back(d);
    };
    std::vector<AddressRange> ranges = Range("10.0.0.0/29"); // .1 to .6
    ranges.push_back(Range("10.9.9.9")[0]);
    ASSERT_TRUE(SweepAddresses(ranges, kMaxSweepRate, hooks));
    std::vector<std::string> text;
    for (uint32_t a : sent)
        text.push_back(FormatIPv4(a));
    EXPECT_EQ((std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5",
                                        "10.0.0.6", "10.9.9.9"}),
              text);
    EXPECT_EQ((std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7}), done);
}

// Sends are never early, and after a stall the sweep catches up only a
// little: no second holds more than a tenth over the rate (5 per cent by
// design, the rest for a machine busy between the clock and the send).
TEST(AddressSweep, NoSecondHoldsMoreThanTheRateAfterAStall)
{
    const int rate = 400; // 200 addresses a second
    std::vector<Clock::time_point> at;
    SweepHooks hooks;
    hooks.send = [&](uint32_t) {
        at.push_back(Clock::now());
        // A stall, as on a busy machine: what comes after must not bunch up.
        if (at.size() == 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(SweepAddresses(Range("10.0.0.0/24"), rate, hooks));
    ASSERT_EQ(254u, at.size());
    // Never ahead of the schedule: address i is not sent before i x 5 ms.
    for (std::size_t i = 0; i < at.size(); ++i)
        EXPECT_GE(at[i] - start, std::chrono::milliseconds(5) * static_cast<int>(i)) << "address " << i;
    std::size_t busiest = 0;
    for (std::size_t i = 0, j = 0; i < at.size(); ++i) {
        while (j < at.size() && at[j] - at[i] < std::chrono::seconds(1))
            ++j;
        busiest = std::max(busiest, j - i);
    }
    EXPECT_LE(kDatagramsPerAddress * busiest, static_cast<std::size_t>(rate * 110 / 100));
}

TEST(AddressSweep, WaitHookStopsTheSweep)
{
    int sent = 0;
    int waits = 0;
    int sentWhenStopped = -1;
    SweepHooks hooks;
    hooks.send = [&](uint32_t) { ++sent; };
    hooks.wait = [&](std::chrono::nanoseconds timeout) {
        EXPECT_GT(timeout.count(), 0);
        std::this_thread::sleep_for(timeout);
        if (++waits < 3)
            return false;
        sentWhenStopped = sent;
        return true;
    };
    EXPECT_FALSE(SweepAddresses(Range("10.0.0.0/24"), 200, hooks));
    EXPECT_EQ(3, waits);
    // How many went out before that depends on how late the thread woke, a
    // late wake sends without waiting; none may go out after the stop.
    EXPECT_GE(sentWhenStopped, 3);
    EXPECT_EQ(sentWhenStopped, sent);
}

TEST(AddressSweep, WaitHookThatReturnsEarlyIsAskedAgain)
{
    std::vector<Clock::time_point> at;
    SweepHooks hooks;
    hooks.send = [&](uint32_t) { at.push_back(Clock::now()); };
    // Wakes after a tenth of the time asked, like a wait cut short by a signal.
    hooks.wait = [](std::chrono::nanoseconds timeout) {
        std::this_thread::sleep_for(timeout / 10);
        return false;
    };
    // The schedule starts inside the call: no earlier than this.
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(SweepAddresses(Range("10.0.0.0/30"), 200, hooks));
    ASSERT_EQ(2u, at.size());
    EXPECT_GE(at[1] - start, std::chrono::milliseconds(10));
}

TEST(AddressSweep, ExpectedDuration)
{
    EXPECT_EQ(std::chrono::nanoseconds(0), SweepDuration(0, 500));
    EXPECT_EQ(std::chrono::nanoseconds(0), SweepDuration(1, 500));
    // A /20 at the default rate: 4094 addresses, 8188 datagrams, about 16 s.
    EXPECT_EQ(std::chrono::milliseconds(4 * 4093), SweepDuration(4094, kDefaultSweepRate));
}

} // namespace
