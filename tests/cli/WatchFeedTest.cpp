// Watch mode's feed, driven through the registry's callback: every change of
// the list gives its own line, even when changes follow each other at once,
// and a device answering over both protocols changes nothing.
#include "WatchFeed.h"
#include "DeviceSearchInterface.h"
#include "FeedRecord.h"
#include "LibraryOnce.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(WatchFeed, OneLinePerChange)
{
    ForwardRecordsTo(nullptr);
    CDeviceSearchInterface::GetInstance().KeepOtherMakers(true);
    CDeviceSearchInterface::GetInstance().ClearDeviceList();
    WatchFeed::Instance().Start(false, true);

    testing::internal::CaptureStdout(); // the registry's factory lines
    FeedRecord("z1", "10.231.0.5", "nas1", "zorva", 1);
    FeedRecord("z1", "10.231.0.5", "nas1", "zorva", 2);
    FeedRecord("z1", "10.231.0.5", "nas1-renamed", "ZORVA", 1);
    FeedRecord("", "10.231.0.5", "", "ZORVA", 1); // a broadcast reply lacking fields
    FeedRecord("a1", "10.231.0.7", "cam", "acme", 2);
    FeedRecord("z1", "10.231.0.5", "", "", 4);
    FeedRecord("z2", "10.231.0.6", "brief", "NEBRO5", 1);
    FeedRecord("z2", "10.231.0.6", "", "", 4);
    FeedRecord("x1", "10.231.0.9", "nas-x", "ZORVA", 3);
    testing::internal::GetCapturedStdout();

    // A new device's line waits for its next change (nas1's rename completes
    // it) or for its time to run out (cam); brief, gone within its hold,
    // never shows.
    const std::vector<std::string> expected{
        "+\tnas1-renamed\t10.231.0.5\tNX\n",
        "-\tnas1-renamed\t10.231.0.5\tNX\n",
    };
    EXPECT_EQ(expected, WatchFeed::Instance().TakeLines());
    EXPECT_EQ(std::vector<std::string>{"+\tcam\t10.231.0.7\tNX\t(other maker)\n"},
              WatchFeed::Instance().TakeLines(true));
    EXPECT_TRUE(WatchFeed::Instance().TakeLines().empty());
}

// The second protocol's record fills in the firmware text, which a text line
// does not show and which the JSON "added" line then carries. (Each test runs in a process
// of its own, so the feed starts once.)
std::vector<std::string> FillInFirmware(bool json)
{
    ForwardRecordsTo(nullptr);
    CDeviceSearchInterface::GetInstance().ClearDeviceList();
    WatchFeed::Instance().Start(json, false);
    testing::internal::CaptureStdout();
    FeedRecord("z1", "10.231.0.5", "nas1", "ZORVA", 1);
    deviceinfo record;
    std::strncpy(record.ip, "10.231.0.5", 31);
    std::strncpy(record.extra, "fw-2.1", 31);
    std::strncpy(record.factory, "ZORVA", 31);
    record.type = 1;
    CDeviceSearchInterface::SearchDeviceRecallHandle(&record, 1900);
    testing::internal::GetCapturedStdout();
    return WatchFeed::Instance().TakeLines();
}

TEST(WatchFeed, FilledInFieldIsNoTextChange)
{
    EXPECT_EQ(std::vector<std::string>{"+\tnas1\t10.231.0.5\tNX\n"}, FillInFirmware(false));
}

// Regression: the first JSON line of a device had an empty "extra", and a
// "changed" with the firmware text followed at once.
TEST(WatchFeed, FirstAddedLineLackedSecondProtocolsFields)
{
    std::vector<std::string> lines = FillInFirmware(true);
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("\"event\":\"added\"")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find("\"extra\":\"fw-2.1\"")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find("\"time\":\"")) << lines[0];
}

// Regression: keyed by address alone, another maker's device at an accepted
// device's address took the accepted one's held "+" line, and its goodbye
// the accepted one's row.
TEST(WatchFeed, OtherMakerAtTheSameAddressTookTheDevicesLine)
{
    ForwardRecordsTo(nullptr);
    CDeviceSearchInterface::GetInstance().KeepOtherMakers(true);
    CDeviceSearchInterface::GetInstance().ClearDeviceList();
    WatchFeed::Instance().Start(false, true);

    testing::internal::CaptureStdout();
    FeedRecord("z1", "10.231.0.5", "nas1", "ZORVA", 1);
    FeedRecord("a1", "10.231.0.5", "cam", "acme", 1);
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> added{"+\tnas1\t10.231.0.5\tNX\n",
                                         "+\tcam\t10.231.0.5\tNX\t(other maker)\n"};
    EXPECT_EQ(added, WatchFeed::Instance().TakeLines(true));

    testing::internal::CaptureStdout();
    FeedRecord("a1", "10.231.0.5", "", "", 4);
    FeedRecord("", "10.231.0.5", "", "ZORVA", 1); // fills nothing the line shows
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::vector<std::string>{"-\tcam\t10.231.0.5\tNX\t(other maker)\n"},
              WatchFeed::Instance().TakeLines(true));
}

} // namespace

namespace {

deviceinfo DnsSdRecord(const char* ip, const char* host)
{
    deviceinfo record;
    std::strncpy(record.id, (std::string(host) + ".local").c_str(), 31);
    std::strncpy(record.ip, ip, 31);
    std::strncpy(record.host, host, 31);
    std::strncpy(record.product, "SMB", 31);
    record.type = 1;
    return record;
}

// With --protocols dns-sd a vendor device is listed while DNS-SD sees its
// address too: its sources changing is its addition and its removal. A row
// of DNS-SD alone needs no hold.
TEST(WatchFeed, DnsSdAloneFollowsTheSourcesOfAVendorRow)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    ForwardRecordsTo(nullptr);
    registry.ClearDeviceList();
    WatchFeed::Instance().Start(false, false, kSourceDnsSd);
    testing::internal::CaptureStdout();
    FeedRecord("z1", "10.231.0.5", "nas1", "ZORVA", 1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(WatchFeed::Instance().TakeLines(true).empty());

    registry.PutStandardDevice(kSourceDnsSd, DnsSdRecord("10.231.0.20", "nas4000"));
    EXPECT_EQ(std::vector<std::string>{"+\tnas4000\t10.231.0.20\tSMB\t(dns-sd)\n"},
              WatchFeed::Instance().TakeLines());
    registry.PutStandardDevice(kSourceDnsSd, DnsSdRecord("10.231.0.5", "also-nas1"));
    EXPECT_EQ(std::vector<std::string>{"+\tnas1\t10.231.0.5\tNX\n"}, WatchFeed::Instance().TakeLines(true));
    registry.RemoveStandardDevice(kSourceDnsSd, DnsSdRecord("10.231.0.5", "also-nas1").ip);
    registry.RemoveStandardDevice(kSourceDnsSd, DnsSdRecord("10.231.0.20", "nas4000").ip);
    EXPECT_EQ(
        (std::vector<std::string>{"-\tnas1\t10.231.0.5\tNX\n", "-\tnas4000\t10.231.0.20\tSMB\t(dns-sd)\n"}),
        WatchFeed::Instance().TakeLines(true));
}

bool Readable(int descriptor)
{
    struct pollfd fd = {descriptor, POLLIN, 0};
    return poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN) != 0;
}

// Watch mode used to see a change only at its next 100 ms poll: the feed's
// descriptor is readable from the change until its line is taken, for a row
// that needs no hold and for a vendor row whose hold a change ends, and not
// for a vendor addition still held.
TEST(WatchFeed, WatchWaitedForItsPollToSeeAChange)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    ForwardRecordsTo(nullptr);
    registry.ClearDeviceList();
    WatchFeed& feed = WatchFeed::Instance();
    feed.Start(false, false, kSourceVendor | kSourceDnsSd);
    ASSERT_GE(feed.WakeDescriptor(), 0);
    EXPECT_FALSE(Readable(feed.WakeDescriptor()));

    registry.PutStandardDevice(kSourceDnsSd, DnsSdRecord("10.231.0.20", "nas4000"));
    registry.PutStandardDevice(kSourceDnsSd, DnsSdRecord("10.231.0.21", "nas4001"));
    EXPECT_TRUE(Readable(feed.WakeDescriptor()));
    EXPECT_EQ(2u, feed.TakeLines().size());
    EXPECT_FALSE(Readable(feed.WakeDescriptor()));

    testing::internal::CaptureStdout();
    FeedRecord("z1", "10.231.0.5", "nas1", "ZORVA", 1);
    EXPECT_FALSE(Readable(feed.WakeDescriptor())) << "held for its second record";
    FeedRecord("z1", "10.231.0.5", "nas1-renamed", "ZORVA", 2);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Readable(feed.WakeDescriptor()));
    EXPECT_EQ(std::vector<std::string>{"+\tnas1-renamed\t10.231.0.5\tNX\n"}, feed.TakeLines());
    EXPECT_FALSE(Readable(feed.WakeDescriptor()));
}

} // namespace
