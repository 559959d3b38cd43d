// Watch mode's lines.
#include "TestRecords.h"
#include "WatchLine.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(WatchLine, JsonAndTextLinesOfEachEvent)
{
    const char* names[] = {"added", "changed", "removed"};
    const char* signs[] = {"+", "=", "-"};
    for (int kind = WatchEvent::Added; kind <= WatchEvent::Removed; ++kind) {
        WatchEvent event{static_cast<WatchEvent::Kind>(kind), Listed("nas\xFF", "10.231.0.5", "NX")};
        std::string line = FormatWatchLine(event, true, false);
        ASSERT_EQ('\n', line.back());
        EXPECT_EQ(1, std::count(line.begin(), line.end(), '\n'));
        nlohmann::json object = nlohmann::json::parse(line);
        EXPECT_EQ(names[kind], object["event"]);
        EXPECT_EQ("nas\\xFF", object["host"]);
        EXPECT_EQ(11u, object.size());
        EXPECT_FALSE(object.contains("accepted"));
        EXPECT_TRUE(nlohmann::json::parse(FormatWatchLine(event, true, true)).contains("accepted"));
        EXPECT_EQ(std::string(signs[kind]) + "\tnas\\xFF\t10.231.0.5\tNX\n",
                  FormatWatchLine(event, false, false));
    }
}

} // namespace
