// The multicast worker against simulated devices across the LAN.
#include "E2eSupport.h"
#include "ExpectedWire.h"
#include "LanEnv.h"
#include "UdpProbe.h"
#include "WireTap.h"

#include "SearchDeviceOpt.h"

#include <gtest/gtest.h>

#include <string>

using namespace nasscout::lan;
using e2e::CountReports;
using e2e::Line;
using e2e::Text;

namespace {

const char* kGroup = "239.143.255.250";

// The text fields that differ between devices. The time to live is left out because ExpectRecord
// requires 60 for each record. Only ip owns its text, as it is built at run time; the others point
// to string literals.
struct Expected {
    std::string ip;
    const char* host;
    const char* factory;
    const char* product;
    const char* extra;
    const char* version;
};

void ExpectRecord(const deviceinfo& record, const Expected& device)
{
    EXPECT_EQ(device.ip, Text(record.ip));
    EXPECT_EQ(device.host, Text(record.host));
    EXPECT_EQ(device.factory, Text(record.factory));
    EXPECT_EQ(device.product, Text(record.product));
    EXPECT_EQ(device.extra, Text(record.extra));
    EXPECT_EQ(device.version, Text(record.serverVersion));
    EXPECT_EQ(60, record.ttl);
}

// One device only answers searches, the other only announces itself.
TEST(MulticastLan, DevicesFoundThroughAnswersAndNoticesAndAGoodbyeIsType4)
{
    const LanEnv& lan = LanEnv::Get();
    e2e::Library library(false);
    // Row 1 is the multicast worker. It has to be receiving before the simulators start, since a
    // notice sent earlier would be lost and is not asked for again.
    ASSERT_TRUE(searchtest::WaitUntil([] { return e2e::WorkerReceiving(1); }));

    Process answering =
        SpawnSimulator(lan.Device(0).ns, {"--no-delay", "--notify-interval", "0", "--device",
                                          "id=mc-answer,host=nas-a,maker=ZORVA,product=NS-200,extra=blue,"
                                          "version=2.1,protocols=multicast"});
    Process noticing =
        SpawnSimulator(lan.Device(1).ns, {"--notify-interval", "0", "--device",
                                          "id=mc-notice,host=nas-n,maker=NEBRO5,product=NB-5,extra=red,"
                                          "version=3.0,protocols=notify"});
    const Expected notice{lan.Device(1).address, "nas-n", "NEBRO5", "NB-5", "red", "3.0"};
    const Expected answer{lan.Device(0).address, "nas-a", "ZORVA", "NS-200", "blue", "2.1"};

    // Type 2 is what an alive notice is reported as, type 1 an answer to a search. This device is
    // reported although no search has been sent yet.
    ASSERT_TRUE(e2e::WaitForReports("mc-notice", 1900, 2)) << noticing.Stderr() << e2e::DescribeReports();
    ExpectRecord(e2e::ReportsOf("mc-notice", 1900, 2)[0], notice);
    EXPECT_EQ(0u, CountReports("mc-answer", 1900)) << "found before any search";

    SendMessageToDevice(nullptr);
    ASSERT_TRUE(e2e::WaitForReports("mc-answer", 1900, 1)) << answering.Stderr() << e2e::DescribeReports();
    ExpectRecord(e2e::ReportsOf("mc-answer", 1900, 1)[0], answer);

    // Stopping the simulator makes it send its goodbye, so the exit code is checked first and the
    // type 4 report awaited after it. That record must still carry the full description of the
    // device, not just its id.
    EXPECT_EQ(0, noticing.Stop()) << noticing.Stderr();
    ASSERT_TRUE(e2e::WaitForReports("mc-notice", 1900, 4)) << noticing.Stderr() << e2e::DescribeReports();
    ExpectRecord(e2e::ReportsOf("mc-notice", 1900, 4)[0], notice);
    // The search went out while this device was running, so a count of zero shows that it stayed
    // silent and was found through its notices alone.
    EXPECT_EQ(0u, CountReports("mc-notice", 1900, 1)) << e2e::DescribeReports();
}

TEST(MulticastLan, MSearchOnTheWireIsThe129ByteText)
{
    const LanEnv& lan = LanEnv::Get();
    // The tap joins the group before the search is sent; a datagram sent before the join would not
    // be delivered to it.
    e2e::WireTap tap(lan.Device(1).ns, 1900, kGroup);
    e2e::Library library(false);

    SendMessageToDevice(nullptr);
    std::optional<e2e::TappedDatagram> search = tap.ReceiveFrom(lan.Finder().address, "M-SEARCH");
    // Stops the test on a timeout, because the lines below dereference the optional.
    ASSERT_TRUE(search);
    EXPECT_EQ(129u, search->bytes.size());
    EXPECT_EQ(expected::kMSearch, search->bytes);
    // From the search socket, so that 1900 can stay shared with SSDP daemons.
    EXPECT_EQ(searchtest::MulticastSearchPort(), search->fromPort);
    EXPECT_NE(1900, search->fromPort);
    EXPECT_EQ(kGroup, search->toAddress);
}

// Another program holds 1900 in the finder without sharing it: the worker
// moves on, and its search socket still gets the answers to its searches,
// reported as the worker's; the group's notices do not reach it.
TEST(MulticastLan, WorkerMovedByRetryGetsTheAnswersOnItsNewPort)
{
    const LanEnv& lan = LanEnv::Get();
    UdpProbe::Options holderOptions;
    holderOptions.port = 1900;
    // Must be bound before the library starts, so that the worker's own bind to 1900 fails and the
    // retry takes place.
    UdpProbe holder(holderOptions);
    e2e::Library library(false);

    EXPECT_EQ(1u, searchtest::CountLog(Line(
                      1900, "Create Search Device Work Thread Error : bind: Address already in use   ")));
    EXPECT_EQ(1u, searchtest::CountLog(
                      Line(1901, "Test Create Search Device Work Thread, testCount = 1, port = 1901  ")));
    // The retry changes the port but not the position: the multicast worker is still row 1, now
    // with 1901, and reports are filed under that port.
    ASSERT_EQ(2u, e2e::Rows().size());
    EXPECT_EQ(1901, e2e::Rows()[1].second);
    ASSERT_TRUE(searchtest::WaitUntil([] { return e2e::WorkerReceiving(1); }));

    Process sim = SpawnSimulator(lan.Device(0).ns, {"--no-delay", "--notify-interval", "0", "--device",
                                                    "id=mc-moved,host=nas-m,maker=ZORVA,product=NS-200,"
                                                    "protocols=multicast+notify"});
    // The notice has to be out before the search. By the time the answer is reported, a notice
    // that could reach the worker would have had its chance, which gives the zero count at the end
    // its meaning.
    ASSERT_TRUE(sim.WaitForStderr("notify-alive id=mc-moved"));
    SendMessageToDevice(nullptr);
    ASSERT_TRUE(e2e::WaitForReports("mc-moved", 1901, 1)) << sim.Stderr() << e2e::DescribeReports();
    EXPECT_EQ(lan.Device(0).address, Text(e2e::ReportsOf("mc-moved", 1901, 1)[0].ip));

    // On the wire the search comes from the search socket's port, not from 1901. The simulator
    // must therefore log this port for both the search and its answer, while the library reports
    // the result under 1901.
    const std::string finder = lan.Finder().address + ":" + std::to_string(searchtest::MulticastSearchPort());
    // Exactly one search of 129 bytes is expected, the same size as without the retry.
    EXPECT_EQ(1, sim.CountStderr("recv 129 bytes from " + finder + " on port 1900")) << sim.Stderr();
    EXPECT_EQ(1, sim.CountStderr("to " + finder + " search-answer id=mc-moved")) << sim.Stderr();
    // The alive notice went to the group's port before the search.
    EXPECT_EQ(0u, CountReports("mc-moved", 1901, 2)) << e2e::DescribeReports();
}

} // namespace
