// When the publisher lets a device out, with made-up time: the hold before a
// device is announced, the rate of group changes, and a flood of devices that
// come and go.
#include "DnsSdSchedule.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace std::chrono_literals;
using Time = DnsSdSchedule::Time;

const Time kStart = Time() + 1000s;

DnsSdRecord Device(const std::string& address, const std::string& model = "NS-100")
{
    DnsSdRecord d;
    d.address = address;
    d.hostName = "nas-" + address;
    d.serviceName = "NAS " + address;
    d.txt = {"vendor=ZORVA", "model=" + model, "id=" + address};
    return d;
}

std::string Address(int n) { return "10.231." + std::to_string(n / 250) + "." + std::to_string(n % 250); }

// Polls every 10 ms from `from` to `to` as the publisher's timer would, and
// keeps what came out with its time.
struct Polled {
    std::vector<std::pair<Time, DnsSdSchedule::Change>> changes;
    void Run(DnsSdSchedule& schedule, Time from, Time to)
    {
        for (Time t = from; t <= to; t += 10ms)
            for (auto& c : schedule.Poll(t))
                changes.emplace_back(t, c);
    }
    // The most changes in any one second.
    int MostInASecond() const
    {
        int most = 0;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            int n = 0;
            for (std::size_t j = i; j < changes.size() && changes[j].first - changes[i].first < 1s; ++j)
                ++n;
            most = std::max(most, n);
        }
        return most;
    }
};

TEST(DnsSdSchedule, AnnouncedOnlyOnceListedForTheHold)
{
    DnsSdSchedule schedule;
    schedule.Put(Device("10.231.9.11"), kStart);
    EXPECT_TRUE(schedule.Poll(kStart + 2999ms).empty());
    EXPECT_EQ(std::optional<Time>(kStart + 3s), schedule.NextDue(kStart + 2999ms));
    auto changes = schedule.Poll(kStart + 3s);
    ASSERT_EQ(1u, changes.size());
    EXPECT_FALSE(changes[0].withdraw);
    EXPECT_EQ(Device("10.231.9.11"), changes[0].device);
    EXPECT_EQ(1u, schedule.Announced().size());
    EXPECT_EQ(std::nullopt, schedule.NextDue(kStart + 3s));
}

TEST(DnsSdSchedule, ChangesWhileHeldAreAnnouncedAsTheLatestAndDoNotRestartTheHold)
{
    DnsSdSchedule schedule;
    schedule.Put(Device("10.231.9.11"), kStart);
    schedule.Put(Device("10.231.9.11", "NS-200"), kStart + 2s);
    auto changes = schedule.Poll(kStart + 3s);
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ("model=NS-200", changes[0].device.txt[1]);
}

// What follows an announcement: a change goes out at once, a removal too,
// and a device back before its withdrawal went out stays as it is.
struct AfterCase {
    const char* name;
    bool change, remove, readd;
    int changes; // what the next poll gives
    bool withdraw;
    std::size_t announced;
};

std::ostream& operator<<(std::ostream& out, const AfterCase& c) { return out << c.name; }

class DnsSdScheduleAfter : public ::testing::TestWithParam<AfterCase> {};

TEST_P(DnsSdScheduleAfter, Announcement)
{
    const AfterCase& c = GetParam();
    DnsSdSchedule schedule;
    const std::string a = "10.231.9.11";
    schedule.Put(Device(a), kStart);
    ASSERT_EQ(1u, schedule.Poll(kStart + 3s).size());
    const Time t = kStart + 10s;
    if (c.change)
        schedule.Put(Device(a, "NS-200"), t);
    if (c.remove)
        schedule.Remove(a, t);
    if (c.readd)
        schedule.Put(Device(a), t + 1ms);
    auto changes = schedule.Poll(t + 1ms);
    ASSERT_EQ(static_cast<std::size_t>(c.changes), changes.size());
    if (c.changes) {
        EXPECT_EQ(c.withdraw, changes[0].withdraw);
    }
    EXPECT_EQ(c.announced, schedule.Announced().size());
    EXPECT_TRUE(schedule.Poll(t + 10s).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DnsSdScheduleAfter,
                         ::testing::Values(AfterCase{"ChangeGoesOutAtOnce", true, false, false, 1, false, 1},
                                           AfterCase{"RemovalGoesOutAtOnce", false, true, false, 1, true, 0},
                                           AfterCase{"BackBeforeTheWithdrawalStays", false, true, true, 0,
                                                     false, 1},
                                           AfterCase{"SamePutIsNoChange", false, false, true, 0, false, 1}),
                         [](const ::testing::TestParamInfo<AfterCase>& p) { return p.param.name; });

TEST(DnsSdSchedule, DeviceGoneWithinTheHoldIsNeverAnnouncedNorWithdrawn)
{
    DnsSdSchedule schedule;
    schedule.Put(Device("10.231.9.11"), kStart);
    schedule.Remove("10.231.9.11", kStart + 2s);
    EXPECT_EQ(std::nullopt, schedule.NextDue(kStart + 2s));
    EXPECT_TRUE(schedule.Poll(kStart + 5s).empty());
}

// 50 devices at once: ten a second, oldest first, and the timer is told when
// the rate lets the next ones out.
TEST(DnsSdSchedule, ManyDevicesAtOnceGoOutTenASecond)
{
    DnsSdSchedule schedule;
    for (int i = 0; i < 50; ++i)
        schedule.Put(Device(Address(i)), kStart + std::chrono::milliseconds(i));
    auto first = schedule.Poll(kStart + 4s);
    ASSERT_EQ(10u, first.size());
    EXPECT_EQ(Address(0), first[0].device.address);
    EXPECT_EQ(Address(9), first[9].device.address);
    EXPECT_TRUE(schedule.Poll(kStart + 4500ms).empty());
    EXPECT_EQ(std::optional<Time>(kStart + 5s), schedule.NextDue(kStart + 4500ms));

    Polled polled;
    polled.Run(schedule, kStart + 5s, kStart + 20s);
    EXPECT_EQ(40u, polled.changes.size());
    EXPECT_EQ(50u, schedule.Announced().size());
    EXPECT_LE(polled.MostInASecond(), 10);
    EXPECT_LT(polled.changes.back().first, kStart + 9s);
}

// A thousand devices a second, each listed for a millisecond, for 30 s: none
// is announced, and a device that stays is announced after the hold.
TEST(DnsSdSchedule, FlapFloodAnnouncesNothingButTheDeviceThatStays)
{
    DnsSdSchedule schedule;
    Polled polled;
    const std::string steady = "10.231.9.200";
    for (int ms = 0; ms < 30000; ++ms) {
        const Time t = kStart + std::chrono::milliseconds(ms);
        if (ms == 500)
            schedule.Put(Device(steady), t);
        schedule.Put(Device(Address(ms % 1000)), t);
        schedule.Remove(Address(ms % 1000), t + 900us);
        if (ms % 10 == 0)
            for (auto& c : schedule.Poll(t + 950us))
                polled.changes.emplace_back(t, c);
    }
    ASSERT_EQ(1u, polled.changes.size());
    EXPECT_EQ(steady, polled.changes[0].second.device.address);
    EXPECT_LE(polled.changes[0].first, kStart + 3500ms + 10ms);
}

// Devices that stay listed for a few seconds each, a hundred new ones a
// second: never more than ten changes in a second, and a steady device among
// them is announced within 5 s of being listed.
TEST(DnsSdSchedule, SlowFlapKeepsTheRateAndTheSteadyDeviceStillGoesOut)
{
    DnsSdSchedule schedule;
    Polled polled;
    const std::string steady = "10.231.9.200";
    std::deque<std::pair<Time, std::string>> leaving;
    for (int ms = 0; ms < 20000; ms += 10) {
        const Time t = kStart + std::chrono::milliseconds(ms);
        if (ms == 8000)
            schedule.Put(Device(steady), t);
        const std::string a = Address(ms / 10);
        schedule.Put(Device(a), t);
        leaving.emplace_back(t + 3200ms, a);
        while (!leaving.empty() && leaving.front().first <= t) {
            schedule.Remove(leaving.front().second, t);
            leaving.pop_front();
        }
        for (auto& c : schedule.Poll(t))
            polled.changes.emplace_back(t, c);
    }
    EXPECT_LE(polled.MostInASecond(), 10);
    bool seen = false;
    for (const auto& c : polled.changes)
        if (c.second.device.address == steady && !c.second.withdraw) {
            seen = true;
            EXPECT_LE(c.first, kStart + 8s + 5s);
        }
    EXPECT_TRUE(seen);
}

} // namespace
