// The sweep's rate is a ceiling: sends are never closer together than the
// rate allows, and a late start is not made up for by a burst. The schedule is
// checked on made-up time points, so a busy machine cannot change the outcome.
#include "AddressSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <vector>

using namespace nasscout;
using Clock = SweepSchedule::Clock;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

namespace {

std::vector<AddressRange> Range(const char* text) { return ParseTarget(text).ranges; }

const Clock::time_point kStart{std::chrono::hours(1)};

struct Rate {
    int rate;
    nanoseconds spacing; // between the sends to two addresses
};

void PrintTo(const Rate& r, std::ostream* out) { *out << r.rate << " datagrams/s"; }

class SweepScheduleRates : public ::testing::TestWithParam<Rate> {};

// Woken ahead of time, every send is due exactly at its slot, never sooner.
TEST_P(SweepScheduleRates, NoSendIsDueBeforeItsSlot)
{
    SweepSchedule schedule(GetParam().rate, kStart);
    Clock::time_point now = kStart;
    for (int i = 0; i < 50; ++i) {
        const Clock::time_point slot = kStart + GetParam().spacing * i;
        EXPECT_EQ(slot, schedule.NextDue(now)) << "send " << i;
        // Punctual from here: the caller wakes at the slot.
        EXPECT_EQ(slot, schedule.NextDue(slot)) << "send " << i;
        schedule.Sent();
        now = slot;
    }
}

// A sender that goes as soon as each send is due, held up for 300 ms once:
// what follows catches up only a little, so no one-second window holds more
// than 5 per cent over the rate.
TEST_P(SweepScheduleRates, NoSecondHoldsMoreThanTheRateAfterAStall)
{
    const int rate = GetParam().rate;
    SweepSchedule schedule(rate, kStart);
    std::vector<Clock::time_point> went;
    Clock::time_point now = kStart;
    const int sends = std::max(rate * 2, 60); // four seconds or more
    for (int i = 0; i < sends; ++i) {
        if (i == 20)
            now += milliseconds(300);
        now = std::max(now, schedule.NextDue(now));
        went.push_back(now);
        schedule.Sent();
    }
    std::size_t busiest = 0;
    for (std::size_t i = 0, j = 0; i < went.size(); ++i) {
        while (j < went.size() && went[j] - went[i] < std::chrono::seconds(1))
            ++j;
        busiest = std::max(busiest, j - i);
    }
    EXPECT_LE(kDatagramsPerAddress * busiest, static_cast<std::size_t>(rate * 105 / 100));
    // Nor is the stall made up for by sending anything ahead of its slot.
    for (std::size_t i = 0; i < went.size(); ++i)
        ASSERT_GE(went[i], kStart + GetParam().spacing * static_cast<int>(i)) << "send " << i;
}

INSTANTIATE_TEST_SUITE_P(, SweepScheduleRates,
                         ::testing::Values(Rate{kMinSweepRate, milliseconds(200)},
                                           Rate{333, nanoseconds(6006006)}, Rate{400, milliseconds(5)},
                                           Rate{kDefaultSweepRate, milliseconds(4)},
                                           Rate{kMaxSweepRate, nanoseconds(400000)}));

// A wait cut short (a signal) asks again and gets the same due time.
TEST(SweepSchedule, AnEarlyWakeGetsTheSameDueTimeAgain)
{
    SweepSchedule schedule(200, kStart); // an address every 10 ms
    schedule.NextDue(kStart);
    schedule.Sent();
    for (milliseconds woke : {milliseconds(1), milliseconds(1), milliseconds(5), milliseconds(9)})
        EXPECT_EQ(kStart + milliseconds(10), schedule.NextDue(kStart + woke)) << "woke at " << woke.count();
}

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

// A wait that returns without stopping is asked again; one that stops ends
// the sweep with nothing sent after it.
TEST(AddressSweep, WaitHookStopsTheSweep)
{
    int sent = 0;
    int waits = 0;
    int sentWhenStopped = -1;
    SweepHooks hooks;
    hooks.send = [&](uint32_t) { ++sent; };
    hooks.wait = [&](nanoseconds timeout) {
        // Never longer than one address's spacing at 200 datagrams a second.
        EXPECT_GT(timeout.count(), 0);
        EXPECT_LE(timeout, milliseconds(10));
        if (++waits < 3)
            return false;
        sentWhenStopped = sent;
        return true;
    };
    EXPECT_FALSE(SweepAddresses(Range("10.0.0.0/24"), 200, hooks));
    EXPECT_EQ(3, waits);
    // The first address is due at once; how many more went out depends on
    // how long the thread ran, but none may go out after the stop.
    EXPECT_GE(sentWhenStopped, 1);
    EXPECT_LT(sentWhenStopped, 254);
    EXPECT_EQ(sentWhenStopped, sent);
}

TEST(AddressSweep, ExpectedDuration)
{
    EXPECT_EQ(nanoseconds(0), SweepDuration(0, 500));
    EXPECT_EQ(nanoseconds(0), SweepDuration(1, 500));
    // A /20 at the default rate: 4094 addresses, 8188 datagrams, about 16 s.
    EXPECT_EQ(milliseconds(4 * 4093), SweepDuration(4094, kDefaultSweepRate));
}

} // namespace
