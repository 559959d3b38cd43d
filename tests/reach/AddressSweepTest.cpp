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

std::vector<AddressRange> Range(const char* spec) { return ParseTarget(spec).ranges; }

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

TEST(AddressSweep, SendsAreNeverCloserThanTheRateAllows)
{
    const int rate = 400; // two datagrams per address: 5 ms apart
    const auto spacing = std::chrono::milliseconds(5);
    std::vector<Clock::time_point> at;
    SweepHooks hooks;
    hooks.send = [&](uint32_t) {
        at.push_back(Clock::now());
        // A stall, as on a busy machine: what comes after must not bunch up.
        if (at.size() == 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
    };
    ASSERT_TRUE(SweepAddresses(Range("10.0.0.0/28"), rate, hooks));
    ASSERT_EQ(14u, at.size());
    for (std::size_t i = 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], spacing) << "send " << i;
}

TEST(AddressSweep, WaitHookStopsTheSweep)
{
    int sent = 0;
    int waits = 0;
    SweepHooks hooks;
    hooks.send = [&](uint32_t) { ++sent; };
    hooks.wait = [&](std::chrono::nanoseconds timeout) {
        EXPECT_GT(timeout.count(), 0);
        std::this_thread::sleep_for(timeout);
        return ++waits == 3;
    };
    EXPECT_FALSE(SweepAddresses(Range("10.0.0.0/24"), 200, hooks));
    EXPECT_EQ(3, sent);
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
    ASSERT_TRUE(SweepAddresses(Range("10.0.0.0/30"), 200, hooks));
    ASSERT_EQ(2u, at.size());
    EXPECT_GE(at[1] - at[0], std::chrono::milliseconds(10));
}

TEST(AddressSweep, ExpectedDuration)
{
    EXPECT_EQ(std::chrono::nanoseconds(0), SweepDuration(0, 500));
    EXPECT_EQ(std::chrono::nanoseconds(0), SweepDuration(1, 500));
    // A /20 at the default rate: 4094 addresses, 8188 datagrams, about 16 s.
    EXPECT_EQ(std::chrono::milliseconds(4 * 4093), SweepDuration(4094, kDefaultSweepRate));
}

} // namespace
