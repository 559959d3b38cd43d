// Watch mode's change tracking and its lines.
#include "TestRecords.h"
#include "WatchLine.h"
#include "WatchTracker.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(WatchTracker& tracker, const DeviceListing& now)
{
    std::vector<std::string> lines;
    for (const WatchEvent& event : tracker.Update(now))
        lines.push_back(FormatWatchLine(event, false, true));
    return lines;
}

using L = std::vector<std::string>;

TEST(WatchTracker, FollowsAddChangeAndRemove)
{
    WatchTracker tracker;
    ListedDevice a = Listed("nas1", "10.231.0.5", "NX");
    ListedDevice b = Listed("nas2", "10.231.0.6", "NX");
    EXPECT_EQ((L{}), Lines(tracker, {}));
    EXPECT_EQ((L{"+\tnas1\t10.231.0.5\tNX\n"}), Lines(tracker, {a}));
    EXPECT_EQ((L{}), Lines(tracker, {a}));

    // An alive notice after a search answer only flips type and ttl.
    ListedDevice alive = a;
    alive.record.type = 2;
    alive.record.ttl = 30;
    EXPECT_EQ((L{}), Lines(tracker, {alive}));

    ListedDevice renamed = Listed("nas1-new", "10.231.0.5", "NX");
    EXPECT_EQ((L{"=\tnas1-new\t10.231.0.5\tNX\n", "+\tnas2\t10.231.0.6\tNX\n"}),
              Lines(tracker, {renamed, b}));
    EXPECT_EQ((L{"-\tnas1-new\t10.231.0.5\tNX\n"}), Lines(tracker, {b}));

    // Another maker at an address the registry also holds is another device.
    ListedDevice other = Listed("cam", "10.231.0.6", "C1", false, 1, "acme");
    EXPECT_EQ((L{"+\tcam\t10.231.0.6\tC1\t(other maker)\n"}), Lines(tracker, {b, other}));
    EXPECT_EQ((L{"-\tnas2\t10.231.0.6\tNX\n", "-\tcam\t10.231.0.6\tC1\t(other maker)\n"}),
              Lines(tracker, {}));
}

TEST(WatchLine, JsonCarriesEvent)
{
    const char* names[] = {"added", "changed", "removed"};
    for (int kind = WatchEvent::Added; kind <= WatchEvent::Removed; ++kind) {
        WatchEvent event{static_cast<WatchEvent::Kind>(kind), Listed("nas\xFF", "10.231.0.5", "NX")};
        std::string line = FormatWatchLine(event, true, false);
        ASSERT_EQ('\n', line.back());
        EXPECT_EQ(1, std::count(line.begin(), line.end(), '\n'));
        nlohmann::json object = nlohmann::json::parse(line);
        EXPECT_EQ(names[kind], object["event"]);
        EXPECT_EQ("nas\xEF\xBF\xBD", object["host"]);
        EXPECT_EQ(11u, object.size());
        EXPECT_FALSE(object.contains("accepted"));
        EXPECT_TRUE(nlohmann::json::parse(FormatWatchLine(event, true, true)).contains("accepted"));
    }
}

} // namespace
