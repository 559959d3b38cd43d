// Watch mode's feed, driven through the registry's callback: every change of
// the list gives its own line, even when changes follow each other at once.
#include "WatchFeed.h"
#include "DeviceSearchInterface.h"
#include "FeedRecord.h"
#include "LibraryOnce.h"
#include "OtherMakers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WatchFeed, OneLinePerChange)
{
    CDeviceSearchInterface::GetInstance().ClearDeviceList();
    OtherMakerList::Instance().Clear();
    WatchFeed::Instance().Configure(false, true);
    ForwardRecordsTo(&WatchFeed::ForwardCallback);

    testing::internal::CaptureStdout(); // the registry's factory lines
    FeedRecord("z1", "10.231.0.5", "nas1", "zorva", 1);
    FeedRecord("z1", "10.231.0.5", "nas1", "zorva", 2);
    FeedRecord("z1", "10.231.0.5", "nas1-renamed", "ZORVA", 1);
    FeedRecord("a1", "10.231.0.7", "cam", "acme", 2);
    FeedRecord("z1", "10.231.0.5", "", "", 4);
    FeedRecord("z2", "10.231.0.6", "brief", "NEBRO5", 1);
    FeedRecord("z2", "10.231.0.6", "", "", 4);
    FeedRecord("x1", "10.231.0.9", "nas-x", "ZORVA", 3);
    testing::internal::GetCapturedStdout();

    const std::vector<std::string> expected{
        "+\tnas1\t10.231.0.5\tNX\n",
        "=\tnas1-renamed\t10.231.0.5\tNX\n",
        "+\tcam\t10.231.0.7\tNX\t(other maker)\n",
        "-\tnas1-renamed\t10.231.0.5\tNX\n",
        "+\tbrief\t10.231.0.6\tNX\n",
        "-\tbrief\t10.231.0.6\tNX\n",
    };
    EXPECT_EQ(expected, WatchFeed::Instance().TakeLines());
    EXPECT_TRUE(WatchFeed::Instance().TakeLines().empty());
}

} // namespace
