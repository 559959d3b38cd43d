// Records fed through the registry's callback, as the library hands them over,
// and listed with and without other makers.
#include "DeviceJson.h"
#include "DeviceListing.h"
#include "DeviceSearchInterface.h"
#include "DeviceTable.h"
#include "FeedRecord.h"
#include "LibraryOnce.h"

#include <gtest/gtest.h>

namespace {

class Listing : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ForwardRecordsTo(nullptr);
        CDeviceSearchInterface::GetInstance().KeepOtherMakers(true);
        CDeviceSearchInterface::GetInstance().ClearDeviceList();
        testing::internal::CaptureStdout(); // the registry's factory lines
    }
    void TearDown() override { testing::internal::GetCapturedStdout(); }
};

TEST_F(Listing, OtherMakersOnlyWithAll)
{
    FeedRecord("z1", "10.231.0.5", "nas1", "zorva", 1);
    FeedRecord("a1", "10.231.0.7", "cam", "acme", 2);
    FeedRecord("n1", "10.231.0.6", "nas2", "Nebro5", 2);
    FeedRecord("a1", "10.231.0.7", "cam-renamed", "acme", 1);
    FeedRecord("x1", "10.231.0.8", "nas-x", "ZORVAX", 1);
    FeedRecord("q1", "10.231.0.9", "ignored", "acme", 3);

    EXPECT_EQ("Host name  IP address  Device type\n"
              "nas1       10.231.0.5  NX\n"
              "nas2       10.231.0.6  NX\n",
              FormatDeviceTable(CollectDevices(false), false));
    EXPECT_EQ("Host name    IP address  Device type  Accepted\n"
              "nas1         10.231.0.5  NX           yes\n"
              "nas2         10.231.0.6  NX           yes\n"
              "cam-renamed  10.231.0.7  NX           no\n"
              "nas-x        10.231.0.8  NX           no\n",
              FormatDeviceTable(CollectDevices(true), true));

    nlohmann::json all = nlohmann::json::parse(ListingToJsonLine(CollectDevices(true), true));
    ASSERT_EQ(4u, all.size());
    EXPECT_EQ("ZORVA", all[0]["factory"]);
    EXPECT_EQ(true, all[0]["accepted"]);
    EXPECT_EQ("acme", all[2]["factory"]); // as the device sent it
    EXPECT_EQ(false, all[2]["accepted"]);
}

TEST_F(Listing, GoodbyeRemovesFromBothLists)
{
    FeedRecord("z1", "10.231.0.5", "nas1", "ZORVA", 1);
    FeedRecord("a1", "10.231.0.7", "cam", "acme", 2);
    FeedRecord("z1", "10.231.0.5", "", "", 4);
    FeedRecord("a1", "10.231.0.7", "", "", 4);
    EXPECT_TRUE(CollectDevices(true).empty());
}

} // namespace
