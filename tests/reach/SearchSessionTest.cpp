// The search session on made-up time points, its sends recorded instead of
// sent: when each of a round's searches goes, how the sweep beyond the link
// keeps its rate and its passes apart, and what the session tells the front
// ends about silent devices and writes to the remembered devices.
#include "SearchSession.h"

#include "DeviceSearchInterface.h"
#include "RecordBuilder.h"
#include "RememberedDevices.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

using namespace nasscout;
using Clock = SearchSession::Clock;
using std::chrono::milliseconds;

namespace {

const Clock::time_point kStart{std::chrono::hours(1)};

long Ms(Clock::time_point at) { return static_cast<long>((at - kStart) / milliseconds(1)); }

// What the session sent, and when: "0 L" for the local search, "4 10.9.0.2" for one address.
struct Recorder {
    Clock::time_point now = kStart;
    std::vector<std::string> sent;
    std::vector<std::string> warnings;
    uint64_t lastTotal = 0;
    int sweepsStarted = 0, sweepsEnded = 0;

    SearchHooks Hooks()
    {
        SearchHooks hooks;
        hooks.search = [this] { sent.push_back(std::to_string(Ms(now)) + " L"); };
        hooks.send = [this](uint32_t address) {
            sent.push_back(std::to_string(Ms(now)) + " " + FormatIPv4(address));
        };
        hooks.progress = [this](uint64_t done, uint64_t total) {
            lastTotal = total;
            sweepsStarted += done == 0;
            sweepsEnded += done == total;
        };
        hooks.warn = [this](const std::string& line) { warnings.push_back(line); };
        return hooks;
    }
};

std::vector<AddressRange> Ranges(const char* text) { return ParseTarget(text).ranges; }

// One thing a front end does at a time point.
struct Step {
    enum Kind { Round, RoundFollow, Targets, Now } kind;
    long atMs;
    const char* target = ""; // for Targets and Now
};

struct SessionCase {
    const char* name;
    int rate;
    SearchSession::Repeats repeats;
    const char* target; // the targets known at the start; "" none
    std::vector<Step> steps;
    std::vector<std::string> sent;
};

void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.name; }

// Runs the steps, polling at every NextDue in between, as the front ends do.
std::vector<std::string> RunSteps(const SessionCase& c, CDeviceSearchInterface& registry)
{
    Recorder recorder;
    SearchSession session(registry, recorder.Hooks(), {c.rate, "", c.repeats});
    if (*c.target != '\0')
        session.SetTargets(Ranges(c.target), kStart);
    const Clock::time_point horizon = kStart + std::chrono::seconds(10);
    auto pollUntil = [&](Clock::time_point until) {
        for (Clock::time_point due = session.NextDue(); due <= until; due = session.NextDue()) {
            recorder.now = std::max(due, recorder.now);
            session.Poll(recorder.now);
        }
    };
    for (const Step& step : c.steps) {
        const Clock::time_point at = kStart + milliseconds(step.atMs);
        pollUntil(at);
        recorder.now = at;
        switch (step.kind) {
        case Step::Round:
            session.StartRound(at);
            break;
        case Step::RoundFollow:
            session.StartRound(at, SearchSession::Targets::Follow);
            break;
        case Step::Targets:
            session.SetTargets(Ranges(step.target), at);
            break;
        case Step::Now:
            session.SearchNow(Ranges(step.target), at);
            break;
        }
    }
    pollUntil(horizon);
    EXPECT_FALSE(session.Sweeping());
    EXPECT_EQ(recorder.sweepsStarted, recorder.sweepsEnded);
    return recorder.sent;
}

constexpr auto kRestart = SearchSession::Repeats::Restart;
constexpr auto kAdd = SearchSession::Repeats::Add;

// "10.9.0.0/30" is 10.9.0.1 and 10.9.0.2. At 500 datagrams/s one address
// takes 4 ms, at 10 it takes 200 ms.
const SessionCase kCases[] = {
    {"ThreeLocalSendsAQuarterSecondApart", 500, kRestart, "", {{Step::Round, 0}}, {"0 L", "250 L", "500 L"}},
    {"RoundDuringRepeatsStartsItsOwnSends",
     500,
     kRestart,
     "",
     {{Step::Round, 0}, {Step::Round, 100}},
     {"0 L", "100 L", "350 L", "600 L"}},
    {"RoundDuringRepeatsAddsItsSendsToThem",
     500,
     kAdd,
     "",
     {{Step::Round, 0}, {Step::Round, 100}},
     {"0 L", "100 L", "250 L", "500 L", "750 L", "1000 L"}},
    {"FastPassesFollowTheLocalRepeats",
     500,
     kRestart,
     "10.9.0.0/30",
     {{Step::Round, 0}},
     {"0 L", "0 10.9.0.1", "4 10.9.0.2", "250 L", "250 10.9.0.1", "254 10.9.0.2", "500 L", "500 10.9.0.1",
      "504 10.9.0.2"}},
    // A pass that takes longer than the repeats' gap: the next one keeps the rate.
    {"SlowPassesKeepTheRateBetweenThem",
     10,
     kRestart,
     "10.9.0.0/30",
     {{Step::Round, 0}},
     {"0 L", "0 10.9.0.1", "200 10.9.0.2", "250 L", "400 10.9.0.1", "500 L", "600 10.9.0.2", "800 10.9.0.1",
      "1000 10.9.0.2"}},
    {"ResolvedTargetsStartTheWaitingSweep",
     500,
     kRestart,
     "",
     {{Step::RoundFollow, 0}, {Step::Targets, 300, "10.9.0.7"}},
     {"0 L", "250 L", "300 10.9.0.7", "500 L", "550 10.9.0.7", "800 10.9.0.7"}},
    // Set between rounds, targets wait for the next one.
    {"TargetsSetLaterGoWithTheNextRound",
     500,
     kRestart,
     "",
     {{Step::Round, 0}, {Step::Targets, 1000, "10.9.0.7"}, {Step::Round, 2000}},
     {"0 L", "250 L", "500 L", "2000 L", "2000 10.9.0.7", "2250 L", "2250 10.9.0.7", "2500 L",
      "2500 10.9.0.7"}},
    {"AnAddressGivenNowIsSentOnce",
     500,
     kRestart,
     "",
     {{Step::Round, 0}, {Step::Now, 1000, "10.9.0.7"}},
     {"0 L", "250 L", "500 L", "1000 10.9.0.7"}},
    // The address given behind a round's passes keeps the gap to the last of them.
    {"AnAddressGivenDuringASweepWaitsItsTurn",
     500,
     kRestart,
     "10.9.0.1",
     {{Step::Round, 0}, {Step::Now, 100, "10.9.0.7"}},
     {"0 L", "0 10.9.0.1", "250 L", "250 10.9.0.1", "500 L", "500 10.9.0.1", "750 10.9.0.7"}},
};

class SessionSends : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionSends, AtTheirTimes)
{
    EXPECT_EQ(GetParam().sent, RunSteps(GetParam(), CDeviceSearchInterface::GetInstance()));
}

INSTANTIATE_TEST_SUITE_P(Table, SessionSends, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SessionCase>& param) { return param.param.name; });

// A /24 at 10 datagrams/s takes 50 s a pass: rounds every second must not
// queue a pass for each of them.
TEST(SessionSweep, WidePassesDoNotPileUpAcrossRounds)
{
    Recorder recorder;
    SearchSession session(CDeviceSearchInterface::GetInstance(), recorder.Hooks(), {10, "", kAdd});
    session.SetTargets(Ranges("10.9.0.0/24"), kStart);
    for (int round = 0; round < 5; ++round) {
        recorder.now = kStart + std::chrono::seconds(round);
        session.StartRound(recorder.now);
        const Clock::time_point next = recorder.now + std::chrono::seconds(1);
        for (Clock::time_point due = session.NextDue(); due < next; due = session.NextDue()) {
            recorder.now = due;
            session.Poll(due);
        }
        EXPECT_EQ(3u, session.PassesWaiting()) << "round " << round;
    }
    EXPECT_EQ(1, recorder.sweepsStarted);
    EXPECT_EQ(3u * 254, recorder.lastTotal);
}

// Every address of every range once, in order, and the progress of each.
TEST(SessionSweep, SendsEveryAddressOnceInOrderWithProgress)
{
    std::vector<std::string> sent;
    std::vector<uint64_t> done;
    SearchHooks hooks;
    hooks.send = [&](uint32_t address) { sent.push_back(FormatIPv4(address)); };
    hooks.progress = [&](uint64_t d, uint64_t total) {
        EXPECT_EQ(7u, total);
        done.push_back(d);
    };
    SearchSession session(CDeviceSearchInterface::GetInstance(), std::move(hooks),
                          {kMaxSweepRate, "", kRestart});
    std::vector<AddressRange> ranges = Ranges("10.0.0.0/29"); // .1 to .6
    ranges.push_back(Ranges("10.9.9.9")[0]);
    session.SearchNow(ranges, kStart);
    for (Clock::time_point due = session.NextDue(); due != Clock::time_point::max(); due = session.NextDue())
        session.Poll(due);
    EXPECT_EQ((std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5",
                                        "10.0.0.6", "10.9.9.9"}),
              sent);
    EXPECT_EQ((std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7}), done);
}

// With the sends cut short, the rest are due at once and none is lost.
TEST(SessionSweep, PollWithALimitLeavesTheRestDue)
{
    Recorder recorder;
    SearchSession session(CDeviceSearchInterface::GetInstance(), recorder.Hooks(), {5000, "", kRestart});
    session.SetTargets(Ranges("10.9.0.0/30"), kStart);
    session.StartRound(kStart);
    const Clock::time_point late = kStart + milliseconds(30);
    recorder.now = late;
    session.Poll(late, 0);
    EXPECT_LE(session.NextDue(), late);
    session.Poll(late, 1);
    // The pass is over: the next is due with the local repeat.
    EXPECT_EQ(kStart + milliseconds(250), session.NextDue());
    EXPECT_EQ(2u, session.Sent());
}

class SessionRegistry : public ::testing::Test {
  protected:
    void SetUp() override { m_registry.ClearDeviceList(); }
    void TearDown() override { m_registry.ClearDeviceList(); }
    void Record(const char* ip, int type = 1)
    {
        deviceinfo record = MakeRecord({ip, ip, "nas", "ZORVA", type});
        m_registry.AddDeviceInfo(record);
    }
    std::vector<std::string> Addresses(const std::vector<SilentDevice>& silent)
    {
        std::vector<std::string> addresses;
        for (const SilentDevice& device : silent)
            addresses.push_back(device.record.ip);
        return addresses;
    }
    std::vector<std::string> Remembered()
    {
        std::string warning;
        std::vector<std::string> addresses;
        for (const RememberedDevice& d : DeviceMemory(m_path).Load(warning, std::time(nullptr)))
            addresses.push_back(d.address);
        return addresses;
    }

    CDeviceSearchInterface& m_registry = CDeviceSearchInterface::GetInstance();
    Recorder m_recorder;
    test::TempDir m_dir;
    std::string m_path = m_dir.path() + "/nasscout/devices.json";
};

// Greyed by the window, dropped by the watch: a device that answered neither
// of the last two rounds, and only that one.
TEST_F(SessionRegistry, SilentForTwoRoundsIsTold)
{
    SearchSession session(m_registry, m_recorder.Hooks(), {500, "", kRestart});
    session.StartRound(kStart);
    Record("10.9.1.1");
    Record("10.9.1.2");
    session.StartRound(kStart + std::chrono::seconds(30));
    Record("10.9.1.2");
    EXPECT_TRUE(session.Silent().empty());
    EXPECT_EQ(std::vector<std::string>{"10.9.1.1"}, Addresses(session.SilentThisRound()));
    session.StartRound(kStart + std::chrono::seconds(60));
    EXPECT_EQ(std::vector<std::string>({"10.9.1.1", "10.9.1.2"}), Addresses(session.SilentThisRound()));
    Record("10.9.1.2");
    EXPECT_EQ(std::vector<std::string>{"10.9.1.1"}, Addresses(session.Silent()));
    EXPECT_EQ(1u, session.ExpireSilent());
    std::vector<deviceinfo> listed;
    m_registry.GetDeviceList(listed);
    ASSERT_EQ(1u, listed.size());
    EXPECT_STREQ("10.9.1.2", listed[0].ip);
}

// The watch writes at most every 2 s, and only when something changed.
TEST_F(SessionRegistry, RememberChangedWritesAtMostEveryTwoSecondsWhenChanged)
{
    SearchSession session(m_registry, m_recorder.Hooks(), {500, m_path, kRestart});
    session.RememberChanged(0, kStart);
    Record("10.9.2.1");
    session.RememberChanged(1, kStart + milliseconds(1900));
    EXPECT_FALSE(test::FileExists(m_path));
    session.RememberChanged(1, kStart + milliseconds(2000));
    EXPECT_EQ(std::vector<std::string>{"10.9.2.1"}, Remembered());
    Record("10.9.2.2");
    session.RememberChanged(2, kStart + milliseconds(3000)); // changed, too soon
    EXPECT_EQ(std::vector<std::string>{"10.9.2.1"}, Remembered());
    session.RememberChanged(2, kStart + milliseconds(4000));
    EXPECT_EQ(2u, Remembered().size());
    Record("10.9.2.3");
    session.RememberChanged(2, kStart + milliseconds(9000)); // no change counted since
    EXPECT_EQ(2u, Remembered().size());
    EXPECT_TRUE(m_recorder.warnings.empty());
}

// As root a read-only folder can still be written: a file where the folder
// should be fails the same way, every time, and is said once.
TEST_F(SessionRegistry, FailingWriteIsWarnedOnce)
{
    std::ofstream(m_dir.path() + "/nasscout") << "a file where the folder should be";
    SearchSession session(m_registry, m_recorder.Hooks(), {500, m_path, kRestart});
    m_recorder.warnings.clear(); // the read may say so too
    Record("10.9.2.1");
    for (int i = 0; i < 3; ++i)
        session.RememberFound();
    ASSERT_EQ(1u, m_recorder.warnings.size());
    EXPECT_NE(std::string::npos, m_recorder.warnings[0].find("cannot create")) << m_recorder.warnings[0];
}

// The remembered devices go into every round's sweep, except those that the
// local search reaches already (loopback is a link of this machine).
TEST_F(SessionRegistry, RememberedFarDevicesAreSweptAfterTheTargets)
{
    std::string warning;
    const int64_t now = std::time(nullptr);
    ASSERT_TRUE(DeviceMemory(m_path).Remember({{"198.51.100.7", "id-a", "far", "NS", "ZORVA", now},
                                               {"127.0.0.1", "id-b", "here", "NS", "ZORVA", now}},
                                              now, warning))
        << warning;
    SearchSession session(m_registry, m_recorder.Hooks(), {500, m_path, kRestart});
    EXPECT_EQ(2u, session.Remembered().size());
    session.SetTargets(Ranges("10.9.0.7"), kStart);
    session.StartRound(kStart);
    for (Clock::time_point due = session.NextDue(); due != Clock::time_point::max();
         due = session.NextDue()) {
        m_recorder.now = due;
        session.Poll(due);
    }
    EXPECT_EQ(std::vector<std::string>({"0 L", "0 10.9.0.7", "4 198.51.100.7", "250 L", "250 10.9.0.7",
                                        "254 198.51.100.7", "500 L", "500 10.9.0.7", "504 198.51.100.7"}),
              m_recorder.sent);
}

TEST_F(SessionRegistry, DamagedMemoryIsWarnedAtTheStart)
{
    std::filesystem::create_directories(m_dir.path() + "/nasscout");
    std::ofstream(m_path) << "{not json";
    SearchSession session(m_registry, m_recorder.Hooks(), {500, m_path, kRestart});
    EXPECT_TRUE(session.Remembered().empty());
    ASSERT_EQ(1u, m_recorder.warnings.size());
}

} // namespace
