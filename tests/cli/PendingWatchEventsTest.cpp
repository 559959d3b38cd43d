// The events that wait while the reader of the watch lines does not keep up:
// two events of one device merge into one (or none), others keep their order.
#include "PendingWatchEvents.h"
#include "TestRecords.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct MergeCase {
    const char* name;
    WatchEvent::Kind first;
    WatchEvent::Kind second;
    std::optional<WatchEvent::Kind> merged;
};

std::ostream& operator<<(std::ostream& out, const MergeCase& c) { return out << c.name; }

class PendingMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(PendingMerge, TwoEventsOfOneDevice)
{
    const MergeCase& c = GetParam();
    PendingWatchEvents pending;
    pending.SetMerging(true);
    pending.Add(WatchEvent{c.first, Listed("old-name", "10.231.0.5", "NX")});
    pending.Add(WatchEvent{WatchEvent::Added, Listed("other", "10.231.0.6", "NX")});
    pending.Add(WatchEvent{c.second, Listed("new-name", "10.231.0.5", "NX")});

    const std::vector<WatchEvent> events = pending.Take();
    ASSERT_EQ(c.merged ? 2u : 1u, events.size());
    if (c.merged) {
        // In the first one's place, with the latest record.
        EXPECT_EQ(*c.merged, events[0].kind);
        EXPECT_STREQ("new-name", events[0].device.record.host);
        EXPECT_STREQ("other", events[1].device.record.host);
    } else {
        EXPECT_STREQ("other", events[0].device.record.host);
    }
    EXPECT_EQ(0u, pending.Size());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, PendingMerge,
    ::testing::Values(
        MergeCase{"AddedThenChanged", WatchEvent::Added, WatchEvent::Changed, WatchEvent::Added},
        MergeCase{"AddedThenRemoved", WatchEvent::Added, WatchEvent::Removed, std::nullopt},
        MergeCase{"ChangedThenRemoved", WatchEvent::Changed, WatchEvent::Removed, WatchEvent::Removed},
        MergeCase{"ChangedThenChanged", WatchEvent::Changed, WatchEvent::Changed, WatchEvent::Changed},
        MergeCase{"RemovedThenAdded", WatchEvent::Removed, WatchEvent::Added, WatchEvent::Changed}),
    [](const ::testing::TestParamInfo<MergeCase>& p) { return p.param.name; });

// A device flooding changes while the reader stalls costs one waiting event.
TEST(PendingWatchEvents, FloodOfOneDeviceStaysOneEvent)
{
    PendingWatchEvents pending;
    pending.Add(WatchEvent{WatchEvent::Added, Listed("nas", "10.231.0.5", "NX")});
    pending.SetMerging(true);
    for (int i = 0; i < 10000; ++i)
        pending.Add(WatchEvent{WatchEvent::Changed, Listed(std::to_string(i).c_str(), "10.231.0.5", "NX")});
    EXPECT_EQ(1u, pending.Size());
    const std::vector<WatchEvent> events = pending.Take();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(WatchEvent::Added, events[0].kind);
    EXPECT_STREQ("9999", events[0].device.record.host);
}

// While the reader keeps up, every change keeps its own line; switching the
// merge on folds what already waits; the same address in the other list
// (another maker) is another device.
TEST(PendingWatchEvents, MergesOnlyWhileAsked)
{
    PendingWatchEvents pending;
    pending.Add(WatchEvent{WatchEvent::Added, Listed("a", "10.231.0.5", "NX")});
    pending.Add(WatchEvent{WatchEvent::Removed, Listed("a", "10.231.0.5", "NX")});
    pending.Add(WatchEvent{WatchEvent::Added, Listed("b", "10.231.0.5", "NX", false)});
    ASSERT_EQ(3u, pending.Size());
    pending.SetMerging(true);
    std::vector<WatchEvent> events = pending.Take();
    ASSERT_EQ(1u, events.size());
    EXPECT_STREQ("b", events[0].device.record.host);

    pending.SetMerging(false);
    pending.Add(WatchEvent{WatchEvent::Changed, Listed("c", "10.231.0.5", "NX")});
    pending.Add(WatchEvent{WatchEvent::Changed, Listed("d", "10.231.0.5", "NX")});
    EXPECT_EQ(2u, pending.Take().size());
}

} // namespace
