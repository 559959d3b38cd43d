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

TEST(AddressSweep, ExpectedDuration)
{
    EXPECT_EQ(nanoseconds(0), SweepDuration(0, 500));
    EXPECT_EQ(nanoseconds(0), SweepDuration(1, 500));
    // A /20 at the default rate: 4094 addresses, 8188 datagrams, about 16 s.
    EXPECT_EQ(milliseconds(4 * 4093), SweepDuration(4094, kDefaultSweepRate));
}

} // namespace
