// Watch mode's lines.
#include "TestRecords.h"
#include "WatchLine.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

TEST(WatchLine, JsonAndTextLinesOfEachEvent)
{
    const char* names[] = {"added", "changed", "removed"};
    const char* signs[] = {"+", "=", "-"};
    // The kind doubles as the index into both arrays, so their order must follow the enum's
    // values, from Added at 0 to Removed at 2.
    for (int kind = WatchEvent::Added; kind <= WatchEvent::Removed; ++kind) {
        // A lone 0xFF byte is not valid UTF-8, which the JSON parser would reject; both formats
        // must show it as the four characters \xFF.
        WatchEvent event{static_cast<WatchEvent::Kind>(kind), Listed("nas\xFF", "10.231.0.5", "NX")};
        std::string line = FormatWatchLine(event, true, false);
        ASSERT_EQ('\n', line.back());
        EXPECT_EQ(1, std::count(line.begin(), line.end(), '\n'));
        nlohmann::json object = nlohmann::json::parse(line);
        EXPECT_EQ(names[kind], object["event"]);
        EXPECT_EQ("nas\\xFF", object["host"]);
        // Counted without "accepted", which only the last argument adds.
        EXPECT_EQ(13u, object.size());
        EXPECT_TRUE(object["time"].is_string());
        EXPECT_FALSE(object.contains("accepted"));
        EXPECT_TRUE(nlohmann::json::parse(FormatWatchLine(event, true, true)).contains("accepted"));
        EXPECT_EQ(std::string(signs[kind]) + "\tnas\\xFF\t10.231.0.5\tNX\n",
                  FormatWatchLine(event, false, false));
    }
}

TEST(WatchLine, TimeIsRfc3339WithOffset)
{
    // Milliseconds since the epoch; the last three digits, 345, must come out as the fraction of
    // the second.
    WatchEvent event{WatchEvent::Added, Listed("nas", "10.231.0.5", "NX"),
                     std::chrono::system_clock::time_point(std::chrono::milliseconds(1797655812345))};
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ("2026-12-19T04:50:12.345+00:00",
              nlohmann::json::parse(FormatWatchLine(event, true, false))["time"]);
    // POSIX counts offsets west of UTC as positive, so -05:30 means ahead of it: 04:50 becomes
    // 10:20, written with +05:30.
    setenv("TZ", "XYZ-05:30", 1);
    tzset();
    EXPECT_EQ("2026-12-19T10:20:12.345+05:30",
              nlohmann::json::parse(FormatWatchLine(event, true, false))["time"]);
}

} // namespace
