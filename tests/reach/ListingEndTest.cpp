// When a one-shot listing ends, over made-up time points: the facts a run
// would report (the searches' sends, the records that added a device) and the
// deadline the rule gives for them.
#include "ListingEnd.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace nasscout;
using Clock = ListingEnd::Clock;
using std::chrono::milliseconds;

namespace {

const Clock::time_point kStart{std::chrono::hours(1)};
constexpr long kNever = -1; // the deadline is not known yet
constexpr long kAtOnce = -2;

uint32_t Address(const char* text)
{
    uint32_t address = 0;
    EXPECT_TRUE(ParseIPv4(text, address)) << text;
    return address;
}

struct Add {
    const char* address;
    long atMs;
};

// A source the end waits for, when it reported (kNever: it did not), and
// when it said it would have (kNever: it did not say).
struct Awaited {
    DeviceSources source;
    long reportedMs;
    long byMs = kNever;
};

struct EndCase {
    const char* name;
    std::optional<long> listenMs; // -t
    std::size_t count;            // -n
    std::vector<const char*> remembered;
    std::vector<const char*> targets;
    long lastSendMs; // the last of the searches' sends
    bool moreDue;    // a send still waits
    long sweptMs;    // when the sweep had sent its last; kNever: not yet
    std::vector<Add> added;
    std::size_t rows; // listed now
    long deadlineMs;  // kNever, kAtOnce, or ms after the first search
    std::vector<Awaited> awaited = {};
    bool vendor = true; // the vendor protocols are listed
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

long Ms(Clock::time_point at)
{
    if (at == Clock::time_point::max())
        return kNever;
    if (at == Clock::time_point::min())
        return kAtOnce;
    return static_cast<long>((at - kStart) / milliseconds(1));
}

// Three searches at 0, 250 and 500 ms: the MX window of the last closes at 3.5 s.
const long kLastLocal = 500;
const long kAfterLastWindow = kLastLocal + 3000 + 500;

const std::vector<EndCase> kCases = {
    {"NothingRemembered",
     {},
     0,
     {},
     {},
     kLastLocal,
     false,
     0,
     {{"10.0.0.5", 40}, {"10.0.0.6", 60}},
     2,
     kAfterLastWindow},
    {"NothingRememberedNothingAnswers", {}, 0, {}, {}, kLastLocal, false, 0, {}, 0, kAfterLastWindow},
    {"SearchesStillDue", {}, 0, {}, {}, 250, true, 0, {}, 0, kNever},
    {"AllRememberedAnsweredEarly",
     {},
     0,
     {"10.0.0.5", "10.0.0.6"},
     {},
     kLastLocal,
     false,
     0,
     {{"10.0.0.5", 40}, {"10.0.0.6", 50}},
     2,
     1000},
    {"AllRememberedAnsweredLate",
     {},
     0,
     {"10.0.0.5", "10.0.0.6"},
     {},
     kLastLocal,
     false,
     0,
     {{"10.0.0.5", 40}, {"10.0.0.6", 1800}},
     2,
     2100},
    // A new device coming after the remembered ones moves the end on.
    {"NewDeviceAfterTheRemembered",
     {},
     0,
     {"10.0.0.5"},
     {},
     kLastLocal,
     false,
     0,
     {{"10.0.0.5", 40}, {"10.0.0.9", 1200}},
     2,
     1500},
    {"AllAnsweredButSearchesStillDue", {}, 0, {"10.0.0.5"}, {}, 250, true, 0, {{"10.0.0.5", 40}}, 1, kNever},
    {"OneRememberedSilent",
     {},
     0,
     {"10.0.0.5", "10.0.0.6", "10.0.0.7"},
     {},
     kLastLocal,
     false,
     0,
     {{"10.0.0.5", 40}, {"10.0.0.6", 50}},
     2,
     kAfterLastWindow},
    // The sweep's last send counts as the last search.
    {"SilentAfterASweep", {}, 0, {"10.0.0.5"}, {}, 2000, false, 2000, {}, 0, 2000 + 3500},
    {"EveryTargetAnswered",
     {},
     0,
     {"10.0.0.5"},
     {"10.9.0.0/24", "10.8.0.7"},
     700,
     false,
     700,
     {{"10.0.0.5", 40}, {"10.9.0.77", 500}, {"10.8.0.7", 900}},
     3,
     1200},
    {"OneTargetSilent",
     {},
     0,
     {"10.0.0.5"},
     {"10.9.0.0/24", "10.8.0.7"},
     700,
     false,
     700,
     {{"10.0.0.5", 40}, {"10.9.0.77", 500}, {"10.8.0.8", 600}},
     3,
     700 + 3500},
    {"TargetsOnlyAnswered", {}, 0, {}, {"10.8.0.7"}, 700, false, 700, {{"10.8.0.7", 100}}, 1, 1000},
    {"CountReached", {}, 3, {}, {}, 250, true, kNever, {{"10.0.0.5", 40}}, 3, kAtOnce},
    {"CountNotReached", {}, 3, {}, {}, kLastLocal, false, 0, {{"10.0.0.5", 40}}, 2, kAfterLastWindow},
    {"CountBeforeListen", 5000, 1, {}, {}, 250, true, 0, {{"10.0.0.5", 40}}, 1, kAtOnce},
    // -t listens exactly that long from the end of the sweep, whatever answered.
    {"ExplicitListen", 5000, 0, {"10.0.0.5"}, {}, kLastLocal, false, 0, {{"10.0.0.5", 40}}, 1, 5000},
    {"ExplicitListenAfterASweep", 2000, 0, {}, {}, 1500, false, 1500, {}, 0, 3500},
    {"ExplicitListenSweepGoingOn", 2000, 0, {}, {}, 1500, true, kNever, {}, 0, kNever},
    {"ExplicitZero", 0, 0, {}, {}, 0, true, 0, {}, 0, 0},
    // An awaited source holds the early end until it reports...
    {"RememberedAnsweredSourceLate",
     {},
     0,
     {"10.0.0.5"},
     {},
     kLastLocal,
     false,
     0,
     {{"10.0.0.5", 40}},
     1,
     1700,
     {{kSourceDnsSd, 1700}}},
    {"RememberedAnsweredSourceEarly",
     {},
     0,
     {"10.0.0.5"},
     {},
     kLastLocal,
     false,
     0,
     {{"10.0.0.5", 40}},
     1,
     1000,
     {{kSourceDnsSd, 20}}},
    // ...and the MX end is the bound when it never does.
    {"SourceNeverReports",
     {},
     0,
     {"10.0.0.5"},
     {},
     kLastLocal,
     false,
     0,
     {{"10.0.0.5", 40}},
     1,
     kAfterLastWindow,
     {{kSourceDnsSd, kNever}}},
    {"SourceReportsRememberedSilent",
     {},
     0,
     {"10.0.0.5", "10.0.0.6"},
     {},
     kLastLocal,
     false,
     0,
     {{"10.0.0.5", 40}},
     1,
     kAfterLastWindow,
     {{kSourceDnsSd, 100}}},
    // A source's report alone does not end a listing that may still hear new vendor devices.
    {"SourceReportsNothingRemembered",
     {},
     0,
     {},
     {},
     kLastLocal,
     false,
     0,
     {{"10.0.0.9", 300}},
     1,
     kAfterLastWindow,
     {{kSourceDnsSd, 100}}},
    // A source that will have reported after the MX end holds the end until
    // then, and no longer; once it has reported, the MX end stands.
    {"SourceReportingAfterTheMxEndHoldsItUntilThen",
     {},
     0,
     {},
     {},
     kLastLocal,
     false,
     0,
     {},
     0,
     kAfterLastWindow + 700,
     {{kSourceWsd, kNever, kAfterLastWindow + 700}}},
    {"SourceReportedBeforeItSaidLeavesTheMxEnd",
     {},
     0,
     {},
     {},
     kLastLocal,
     false,
     0,
     {},
     0,
     kAfterLastWindow,
     {{kSourceWsd, 2000, kAfterLastWindow + 700}}},
    {"SourceReportingBeforeTheMxEndChangesNothing",
     {},
     0,
     {},
     {},
     kLastLocal,
     false,
     0,
     {},
     0,
     kAfterLastWindow,
     {{kSourceWsd, kNever, 2000}}},
    // Without the vendor protocols the awaited sources decide alone, at once:
    // their rows came before their reports, and vendor answers are not listed.
    {"OnlySourceReported",
     {},
     0,
     {"10.0.0.5"},
     {},
     kLastLocal,
     false,
     0,
     {{"10.0.0.9", 1300}},
     1,
     1250,
     {{kSourceDnsSd, 1250}},
     false},
    {"OnlySourceReportedEarly",
     {},
     0,
     {},
     {},
     kLastLocal,
     false,
     0,
     {},
     0,
     150,
     {{kSourceDnsSd, 150}},
     false},
    {"OnlySourceReportedLate",
     {},
     0,
     {},
     {},
     kLastLocal,
     false,
     0,
     {},
     0,
     2500,
     {{kSourceDnsSd, 2500}},
     false},
    {"OnlySourceSilent",
     {},
     0,
     {},
     {},
     kLastLocal,
     false,
     0,
     {},
     0,
     kAfterLastWindow,
     {{kSourceDnsSd, kNever}},
     false},
    {"OnlySourceSearchesStillDueDoNotMatter",
     {},
     0,
     {},
     {},
     250,
     true,
     0,
     {},
     0,
     100,
     {{kSourceDnsSd, 100}},
     false},
    {"OnlySourceReportedBeforeTheFirstSearch",
     {},
     0,
     {},
     {},
     kLastLocal,
     false,
     0,
     {},
     0,
     0,
     {{kSourceDnsSd, -20}},
     false},
    // Every awaited source, not the first to report.
    {"TwoSourcesOneSilent",
     {},
     0,
     {},
     {},
     kLastLocal,
     false,
     0,
     {},
     0,
     kAfterLastWindow,
     {{kSourceDnsSd, 100}, {4u, kNever}},
     false},
    {"TwoSourcesBoth",
     {},
     0,
     {},
     {},
     kLastLocal,
     false,
     0,
     {},
     0,
     2200,
     {{kSourceDnsSd, 100}, {4u, 2200}},
     false},
    // -t and -n do not wait for anyone.
    {"ListenIgnoresSources", 2000, 0, {}, {}, kLastLocal, false, 0, {}, 0, 2000, {{kSourceDnsSd, kNever}}},
    {"CountIgnoresSources",
     {},
     1,
     {},
     {},
     250,
     true,
     0,
     {{"10.0.0.5", 40}},
     1,
     kAtOnce,
     {{kSourceDnsSd, kNever}}},
};

class ListingEndRule : public ::testing::TestWithParam<EndCase> {};

TEST_P(ListingEndRule, Deadline)
{
    const EndCase& c = GetParam();
    ListingEnd::Options options;
    if (c.listenMs)
        options.listen = milliseconds(*c.listenMs);
    options.rows = c.count;
    options.vendor = c.vendor;
    ListingEnd end(options);
    std::vector<uint32_t> remembered;
    for (const char* address : c.remembered)
        remembered.push_back(Address(address));
    std::vector<AddressRange> targets;
    for (const char* target : c.targets) {
        const TargetParse parsed = ParseTarget(target);
        targets.insert(targets.end(), parsed.ranges.begin(), parsed.ranges.end());
    }
    end.Expect(remembered, targets);
    for (const Awaited& source : c.awaited)
        end.Await(source.source);
    end.Started(kStart);
    for (const Awaited& source : c.awaited) {
        if (source.byMs != kNever)
            end.ReportsBy(source.source, kStart + milliseconds(source.byMs));
        if (source.reportedMs != kNever)
            end.Reported(source.source, kStart + milliseconds(source.reportedMs));
    }
    end.Sent(kStart + milliseconds(c.lastSendMs), c.moreDue);
    if (c.sweptMs != kNever)
        end.Swept(kStart + milliseconds(c.sweptMs));
    for (const Add& add : c.added)
        end.Added(Address(add.address), kStart + milliseconds(add.atMs));
    end.Listed(c.rows);

    const Clock::time_point deadline = end.Deadline();
    EXPECT_EQ(c.deadlineMs, Ms(deadline));
    if (c.deadlineMs >= 0) {
        EXPECT_FALSE(end.Done(deadline - milliseconds(1)));
        EXPECT_TRUE(end.Done(deadline));
    } else {
        EXPECT_EQ(c.deadlineMs == kAtOnce, end.Done(kStart));
    }
}

INSTANTIATE_TEST_SUITE_P(Listing, ListingEndRule, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EndCase>& p) { return p.param.name; });

// The facts come in pieces as a run goes: an early end needs the last of the
// remembered devices, and a later addition moves it on.
TEST(ListingEnd, CompleteOnlyOnceTheLastRememberedAnswers)
{
    ListingEnd end({});
    end.Expect({Address("10.0.0.5"), Address("10.0.0.6")}, {});
    end.Started(kStart);
    end.Sent(kStart + milliseconds(kLastLocal), false);
    end.Swept(kStart);
    end.Added(Address("10.0.0.5"), kStart + milliseconds(30));
    EXPECT_FALSE(end.Complete());
    EXPECT_EQ(kAfterLastWindow, Ms(end.Deadline()));
    end.Added(Address("10.0.0.6"), kStart + milliseconds(2000));
    EXPECT_TRUE(end.Complete());
    EXPECT_EQ(2300, Ms(end.Deadline()));
    // Out of order: the latest addition counts.
    end.Added(Address("10.0.0.7"), kStart + milliseconds(1000));
    EXPECT_EQ(2300, Ms(end.Deadline()));
}

} // namespace
