// Records fed through the registry's callback, as the library hands them over,
// and listed with and without other makers.
#include "DeviceJson.h"
#include "DeviceListing.h"
#include "DeviceSearchInterface.h"
#include "DeviceTable.h"
#include "FeedRecord.h"
#include "LibraryOnce.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The registry is one object for the whole process, so each test first drops the forward target
// left by an earlier one, has other makers kept and empties the list. Output is captured from
// SetUp to TearDown; the two must stay paired, because GoogleTest allows one stdout capture at a
// time.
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
    // Factory names are accepted in any letter case ("zorva", "Nebro5") but only as a whole:
    // "ZORVAX" counts as another maker although it begins with an accepted name. The second record
    // of a1 renames its row instead of adding one. The record with type 3 is in neither table.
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
    EXPECT_EQ("Host name    IP address  Device type\n"
              "nas1         10.231.0.5  NX\n"
              "nas2         10.231.0.6  NX\n"
              "cam-renamed  10.231.0.7  NX           (other maker)\n"
              "nas-x        10.231.0.8  NX           (other maker)\n",
              FormatDeviceTable(CollectDevices(true), true));

    nlohmann::json all = nlohmann::json::parse(ListingToJsonLine(CollectDevices(true), true));
    // The rows are in address order, .5 to .8, so index 0 is nas1 and index 2 is cam. The factory
    // of nas1 was sent as "zorva" and comes back in capitals.
    ASSERT_EQ(4u, all.size());
    EXPECT_EQ("ZORVA", all[0]["factory"]);
    EXPECT_EQ(true, all[0]["accepted"]);
    EXPECT_EQ("acme", all[2]["factory"]); // as the device sent it
    EXPECT_EQ(false, all[2]["accepted"]);
}

// What each choice of protocols lists, and how its rows are marked: a NAS
// found over DNS-SD alone, a vendor device also announcing itself, and one
// that does not.
struct ProtocolCase {
    const char* name;
    bool all;
    DeviceSources protocols;
    // The complete expected text, so column widths and row order are checked as well as the rows.
    const char* table;
};

std::ostream& operator<<(std::ostream& out, const ProtocolCase& c) { return out << c.name; }

// Listing is already a GoogleTest fixture, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ListingProtocols : public Listing, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(ListingProtocols, ListExactlyTheirRows)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    deviceinfo standard;
    std::strcpy(standard.id, "nas4000.local");
    std::strcpy(standard.ip, "10.231.0.20");
    std::strcpy(standard.host, "nas4000");
    std::strcpy(standard.product, "NAS-4000");
    standard.type = 1;
    registry.PutStandardDevice(kSourceDnsSd, standard);
    FeedRecord("z1", "10.231.0.5", "nas1", "zorva", 1);
    FeedRecord("z2", "10.231.0.6", "nas2", "zorva", 1);
    // Keeps the id of the first announcement but takes the address of z2. Since the listing shows
    // both .20 and .6, announcements are told apart by address and not by id. The row at .6 keeps
    // the vendor's host and product, so "renamed" must not appear in any table.
    deviceinfo alsoAnnounced = standard;
    std::strcpy(alsoAnnounced.ip, "10.231.0.6");
    std::strcpy(alsoAnnounced.host, "renamed");
    registry.PutStandardDevice(kSourceDnsSd, alsoAnnounced);
    FeedRecord("a1", "10.231.0.7", "cam", "acme", 1);

    const DeviceListing listing = CollectDevices(GetParam().all, GetParam().protocols);
    // MarksRows gets the same choice as CollectDevices. Marks don't depend on all alone:
    // DnsSdAlone has it false, yet its row for .20 ends in "(dns-sd)".
    EXPECT_EQ(GetParam().table, FormatDeviceTable(listing, MarksRows(GetParam().all, GetParam().protocols)));
    for (const nlohmann::json& row : nlohmann::json::parse(ListingToJsonLine(listing, true))) {
        const std::string ip = row["ip"];
        // What a row reports doesn't depend on the protocols chosen: with DnsSdAlone the row at .6
        // still names both sources, the vendor first. The braces build arrays, even around a
        // single name.
        const nlohmann::json sources = ip == "10.231.0.20"  ? nlohmann::json{"dns-sd"}
                                       : ip == "10.231.0.6" ? nlohmann::json{"vendor", "dns-sd"}
                                                            : nlohmann::json{"vendor"};
        EXPECT_EQ(sources, row["sources"]) << ip;
        // The device known from DNS-SD alone is not accepted, just like the one of another maker.
        EXPECT_EQ(ip == "10.231.0.5" || ip == "10.231.0.6", row["accepted"]) << ip;
    }
    // The registry outlives the test, so the announced devices are taken out again for the next
    // case. The checks above are EXPECTs, so a mismatch still gets here.
    registry.RemoveStandardDevice(kSourceDnsSd, standard.ip);
    registry.RemoveStandardDevice(kSourceDnsSd, alsoAnnounced.ip);
}

// DnsSdAlone lists nas2, because that device also announces itself, and leaves out nas1, which is
// known from its vendor record only. Default and VendorWithAll leave out nas4000 for the opposite
// reason.
INSTANTIATE_TEST_SUITE_P(Choices, ListingProtocols,
                         ::testing::Values(ProtocolCase{"Default", false, kSourceVendor,
                                                        "Host name  IP address  Device type\n"
                                                        "nas1       10.231.0.5  NX\n"
                                                        "nas2       10.231.0.6  NX\n"},
                                           ProtocolCase{"All", true, kSourceVendor | kSourceDnsSd,
                                                        "Host name  IP address   Device type\n"
                                                        "nas1       10.231.0.5   NX\n"
                                                        "nas2       10.231.0.6   NX\n"
                                                        "cam        10.231.0.7   NX           (other maker)\n"
                                                        "nas4000    10.231.0.20  NAS-4000     (dns-sd)\n"},
                                           ProtocolCase{"DnsSdAlone", false, kSourceDnsSd,
                                                        "Host name  IP address   Device type\n"
                                                        "nas2       10.231.0.6   NX\n"
                                                        "nas4000    10.231.0.20  NAS-4000     (dns-sd)\n"},
                                           ProtocolCase{
                                               "VendorWithAll", true, kSourceVendor,
                                               "Host name  IP address  Device type\n"
                                               "nas1       10.231.0.5  NX\n"
                                               "nas2       10.231.0.6  NX\n"
                                               "cam        10.231.0.7  NX           (other maker)\n"}),
                         [](const ::testing::TestParamInfo<ProtocolCase>& p) { return p.param.name; });

// The registry keeps the order of first sightings, which differs from run to
// run; the listing does not: by address, numerically (10.231.0.10 after .9).
TEST_F(Listing, SortedByAddressNumericallyWithOtherMakersAmongThem)
{
    // Fed out of address order, so keeping the order of arrival would fail.
    FeedRecord("z1", "10.231.0.10", "nas10", "ZORVA", 1);
    FeedRecord("a1", "10.231.0.9", "cam9", "acme", 2);
    FeedRecord("n1", "10.231.1.2", "nas-other-subnet", "NEBRO5", 1);
    FeedRecord("z2", "10.231.0.2", "nas2", "ZORVA", 2);
    FeedRecord("z3", "not-an-address", "odd", "ZORVA", 1);

    std::vector<std::string> order;
    for (const ListedDevice& device : CollectDevices(true))
        order.push_back(device.record.ip);
    EXPECT_EQ(
        (std::vector<std::string>{"10.231.0.2", "10.231.0.9", "10.231.0.10", "10.231.1.2", "not-an-address"}),
        order);
}

TEST_F(Listing, GoodbyeRemovesFromBothLists)
{
    FeedRecord("z1", "10.231.0.5", "nas1", "ZORVA", 1);
    FeedRecord("a1", "10.231.0.7", "cam", "acme", 2);
    // The goodbyes carry neither host nor factory, so the maker can't tell which list to search;
    // the device has to be found in either one without it.
    FeedRecord("z1", "10.231.0.5", "", "", 4);
    FeedRecord("a1", "10.231.0.7", "", "", 4);
    EXPECT_TRUE(CollectDevices(true).empty());
}

} // namespace
