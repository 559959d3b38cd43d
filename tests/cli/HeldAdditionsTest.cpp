// A new device's "added" waits up to 700 ms for its address's record over the
// other protocol, so that the line is complete; made-up times throughout.
#include "HeldAdditions.h"
#include "TestRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using TimePoint = HeldAdditions::TimePoint;

// The broadcast record lacks what only the multicast one carries.
WatchEvent Broadcast(WatchEvent::Kind kind) { return WatchEvent{kind, Listed("nas1", "10.231.0.5", "NX")}; }

// Same name and address as Broadcast(), so both records belong to one device. Only this one has an
// extra text, which lets a case tell a completed line from one that went out without it.
WatchEvent Multicast()
{
    WatchEvent event{WatchEvent::Changed, Listed("nas1", "10.231.0.5", "NX")};
    std::strncpy(event.device.record.extra, "fw-2.1", 31);
    std::strncpy(event.device.record.serverVersion, "Linux/5.10", 31);
    return event;
}

struct Step {
    int atMs;
    WatchEvent event;
};

struct HoldCase {
    const char* name;
    std::vector<Step> steps;
    int lookAtMs; // when the held lines are asked for
    // What comes out by lookAtMs: the kinds, and the last one's extra.
    std::vector<WatchEvent::Kind> kinds;
    // Compared only when something came out, so it has no effect for RemovedDuringHold.
    const char* extra;
};

// GoogleTest calls this to show the parameter by its name instead of as raw bytes.
void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class Hold : public testing::TestWithParam<HoldCase> {};

TEST_P(Hold, AddedIsCompleteOrLate)
{
    const HoldCase& c = GetParam();
    // No clock is read: each time is an offset from this fixed point, so 699 and 700 ms are exact.
    const TimePoint start{};
    HeldAdditions held;
    std::vector<WatchEvent> out;
    for (const Step& step : c.steps) {
        // Due comes before Take, so that a hold which has run out by this step is released before
        // the new event is seen. In LateSecondRecordIsAChange the step at 900 first yields the
        // Added from 0, then the multicast record as a Changed of its own. At 699 nothing is due
        // yet, and the record completes the held Added instead.
        for (const WatchEvent& e : held.Due(start + milliseconds(step.atMs)))
            out.push_back(e);
        for (const WatchEvent& e : held.Take(step.event, start + milliseconds(step.atMs)))
            out.push_back(e);
    }
    for (const WatchEvent& e : held.Due(start + milliseconds(c.lookAtMs)))
        out.push_back(e);
    std::vector<WatchEvent::Kind> kinds;
    for (const WatchEvent& e : out)
        kinds.push_back(e.kind);
    EXPECT_EQ(c.kinds, kinds);
    // RemovedDuringHold yields no events, and back() on an empty vector is undefined.
    if (!out.empty()) {
        EXPECT_STREQ(c.extra, out.back().device.record.extra);
    }
    // Nothing may stay behind after the last look. For RemovedDuringHold this shows that the held
    // line was dropped rather than still waiting.
    EXPECT_TRUE(held.Empty());
}

INSTANTIATE_TEST_SUITE_P(
    WatchHold, Hold,
    testing::Values(HoldCase{"BothProtocolsInTime",
                             {{0, Broadcast(WatchEvent::Added)}, {120, Multicast()}},
                             120,
                             {WatchEvent::Added},
                             "fw-2.1"},
                    HoldCase{"SecondRecordAtTheLimit",
                             {{0, Broadcast(WatchEvent::Added)}, {699, Multicast()}},
                             699,
                             {WatchEvent::Added},
                             "fw-2.1"},
                    HoldCase{
                        "OneProtocolOnly", {{0, Broadcast(WatchEvent::Added)}}, 700, {WatchEvent::Added}, ""},
                    HoldCase{"LateSecondRecordIsAChange",
                             {{0, Broadcast(WatchEvent::Added)}, {900, Multicast()}},
                             900,
                             {WatchEvent::Added, WatchEvent::Changed},
                             "fw-2.1"},
                    HoldCase{"RemovedDuringHold",
                             {{0, Broadcast(WatchEvent::Added)}, {300, Broadcast(WatchEvent::Removed)}},
                             2000,
                             {},
                             ""},
                    HoldCase{"KnownDeviceIsNotHeld", {{0, Multicast()}}, 0, {WatchEvent::Changed}, "fw-2.1"}),
    [](const testing::TestParamInfo<HoldCase>& p) { return std::string(p.param.name); });

TEST(WatchHold, NothingDueBeforeTheLimit)
{
    // 699 ms is just inside the hold, and OneProtocolOnly looks at 700, so together they fix the
    // limit from both sides.
    HeldAdditions held;
    EXPECT_TRUE(held.Take(Broadcast(WatchEvent::Added), TimePoint{}).empty());
    EXPECT_TRUE(held.Due(TimePoint{} + milliseconds(699)).empty());
    EXPECT_EQ(1u, held.Due(TimePoint{} + milliseconds(699), true).size()); // a stop prints it at once
}

} // namespace
