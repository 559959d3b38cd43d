// The broadcast worker against simulated devices across the LAN.
#include "E2eSupport.h"
#include "ExpectedWire.h"
#include "LanEnv.h"
#include "UdpProbe.h"
#include "WireTap.h"

#include "Common/CommonStruct.h"
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceOpt.h"
#include "SearchDeviceThread/SearchDeviceThread.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace nasscout::lan;
using e2e::CountReports;
using e2e::Line;
using e2e::Text;

namespace {

// Built from the iterator range, so all 148 bytes are kept, zeros included, and can be compared
// with a tapped datagram.
std::string Bytes(const std::array<uint8_t, 148>& packet)
{
    return std::string(packet.begin(), packet.end());
}

// count replies have been handled to the end: reported (the hand-off's last
// line comes after the callback) or dropped as a repeat.
bool WaitForHandled(std::size_t count)
{
    // Both counts run from the start of the test, so callers pass a running total: two replies per
    // search make 2 after the first search and 4 after the second. The comparison is "at least",
    // so surplus replies end the wait too, and it is left to the callers to check exact counts.
    return searchtest::WaitUntil([&] {
        return searchtest::CountLog("Handle 67 : Search 67 Thread Find Device Success Handle  ") +
                   searchtest::CountLog(Line(67, "Handle Broadcast Recive Information Fail ")) >=
               count;
    });
}

TEST(BroadcastLan, SearchFindsEveryDeviceOncePerSearch)
{
    const LanEnv& lan = LanEnv::Get();
    Process one = SpawnSimulator(lan.Device(0).ns,
                                 {"--notify-interval", "0", "--device",
                                  nasscout::sim::FormatDeviceOption(
                                      e2e::Device("bc-one", "nas-one", "ZORVA", "NS-100", "broadcast"))});
    Process two = SpawnSimulator(
        lan.Device(1).ns,
        {"--notify-interval", "0", "--device",
         nasscout::sim::FormatDeviceOption(e2e::Device("bc-two", "nas-two", "Nebro5", "NB-5", "broadcast"))});
    e2e::Library library(false);

    for (std::size_t search = 1; search <= 2; ++search) {
        SCOPED_TRACE("search " + std::to_string(search));
        SendMessageToDevice(nullptr);
        ASSERT_TRUE(WaitForHandled(2 * search)) << one.Stderr() << two.Stderr();
        EXPECT_EQ(search, CountReports("bc-one", 67)) << e2e::DescribeReports();
        EXPECT_EQ(search, CountReports("bc-two", 67)) << e2e::DescribeReports();
        // The total over all ids and ports leaves no room for a report from anything but the two
        // devices.
        EXPECT_EQ(2 * search, searchtest::Reports().size()) << e2e::DescribeReports();
    }

    struct Expected {
        const char* id;
        std::string ip;
        const char* host;
        const char* factory;
        const char* product;
    };
    for (const Expected& device : {Expected{"bc-one", lan.Device(0).address, "nas-one", "ZORVA", "NS-100"},
                                   Expected{"bc-two", lan.Device(1).address, "nas-two", "Nebro5", "NB-5"}}) {
        SCOPED_TRACE(device.id);
        // Two searches have run by now, so this checks two records per device, and the second must
        // be as complete as the first.
        for (const deviceinfo& record : e2e::ReportsOf(device.id, 67)) {
            EXPECT_EQ(device.ip, Text(record.ip));
            EXPECT_EQ(device.host, Text(record.host));
            EXPECT_EQ(device.factory, Text(record.factory));
            EXPECT_EQ(device.product, Text(record.product));
            EXPECT_EQ("", Text(record.extra));
            EXPECT_EQ("", Text(record.serverVersion));
            EXPECT_EQ(1, record.type);
            EXPECT_EQ(60, record.ttl);
        }
    }
    // One request per search reached each device, so the two reports per device come from two
    // requests and not from a request sent twice.
    for (Process* sim : {&one, &two})
        EXPECT_EQ(2, sim->CountStderr("recv 148 bytes from " + lan.Finder().address + ":67 on port 68"))
            << sim->Stderr();
}

// One host answers with the same device twice per search: one report per search.
TEST(BroadcastLan, RepeatedReplyIsReportedOncePerSearch)
{
    const LanEnv& lan = LanEnv::Get();
    // The same option is passed twice below, which gives one process two equal devices and so two
    // replies to each request.
    const std::string device = nasscout::sim::FormatDeviceOption(
        e2e::Device("bc-twice", "nas-twice", "ZORVA", "NS-100", "broadcast"));
    Process sim =
        SpawnSimulator(lan.Device(0).ns, {"--notify-interval", "0", "--device", device, "--device", device});
    e2e::Library library(false);

    for (std::size_t search = 1; search <= 2; ++search) {
        SCOPED_TRACE("search " + std::to_string(search));
        SendMessageToDevice(nullptr);
        // Of the two replies handled per search, one is reported and the other dropped.
        ASSERT_TRUE(WaitForHandled(2 * search)) << sim.Stderr();
        EXPECT_EQ(search, CountReports("bc-twice", 67)) << e2e::DescribeReports();
        // After the second search there are two reports and two drops. A repeat is therefore
        // judged within one search only: if the first search's reply still counted, the second
        // search would give two drops and no report.
        EXPECT_EQ(search, searchtest::CountLog(Line(67, "Handle Broadcast Recive Information Fail ")));
    }
}

TEST(BroadcastLan, RequestOnTheWireIsTheCallersOrTheDefault148Bytes)
{
    const LanEnv& lan = LanEnv::Get();
    // No simulator runs on this host, the tap alone takes port 68 there. It is opened before the
    // library starts, so the first datagram it gets is the first request sent.
    e2e::WireTap tap(lan.Device(1).ns, 68);
    e2e::Library library(false);

    SendMessageToDevice(nullptr);
    std::optional<e2e::TappedDatagram> request = tap.Receive();
    ASSERT_TRUE(request);
    EXPECT_EQ(Bytes(expected::BroadcastRequest()), request->bytes);
    EXPECT_EQ(lan.Finder().address, request->fromAddress);
    EXPECT_EQ(67, request->fromPort);
    EXPECT_EQ("255.255.255.255", request->toAddress);

    // A caller's own request goes out as it was given.
    dhcppacket own;
    // Starts from the default packet and changes three fields, so a worker that sent the default
    // in place of the caller's packet would fail the byte comparison.
    InitDefaultSearchPacket(own);
    own.type = 7;
    own.reserved5[3] = 0x5A;
    std::strcpy(own.text, "probe=1");
    SendMessageToDevice(&own);
    // The first request has already been taken from the tap, so this also shows that the first
    // search put no second datagram on the wire.
    std::optional<e2e::TappedDatagram> second = tap.Receive();
    ASSERT_TRUE(second);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&own), sizeof own), second->bytes);
    EXPECT_EQ("255.255.255.255", second->toAddress);
    EXPECT_EQ(67, second->fromPort);
}

TEST(BroadcastLan, Port67TakenLeavesTheWorkerFailingWhileMulticastFinds)
{
    const LanEnv& lan = LanEnv::Get();
    UdpProbe::Options holderOptions;
    holderOptions.port = 67;
    // Must hold the port before the library is created, since the worker binds when it is created.
    // It stays in scope to the end of the test, so the port never becomes free between searches.
    UdpProbe holder(holderOptions);
    Process sim = SpawnSimulator(
        lan.Device(0).ns, {"--no-delay", "--notify-interval", "0", "--device",
                           nasscout::sim::FormatDeviceOption(e2e::Device("bc-held", "nas-held", "ZORVA",
                                                                         "NS-100", "broadcast+multicast"))});
    e2e::Library library(false);

    EXPECT_EQ(1u, searchtest::CountLog(
                      Line(67, "Create Search Device Work Thread Error : bind: Address already in use   ")));
    // The worker whose bind failed still has its place in the list, with the multicast worker
    // beside it. This is an ASSERT because the next line indexes the list.
    ASSERT_EQ(2u, CSearchDeviceClient::m_vSearchDeviceThread.size());
    CSearchDeviceThread* broadcast = CSearchDeviceClient::m_vSearchDeviceThread[0].pSearchThread;
    // The port is the one the worker was meant to have: it reads 67 although the socket is not
    // open.
    EXPECT_EQ(67, broadcast->LocalPort());
    EXPECT_FALSE(broadcast->SocketOpen());
    EXPECT_FALSE(broadcast->Receiving());

    // The second search shows that the broadcast worker stays failed: the error is logged once
    // more for each search, while the multicast reports keep coming.
    for (std::size_t search = 1; search <= 2; ++search) {
        SendMessageToDevice(nullptr);
        EXPECT_EQ(search, searchtest::CountLog(
                              Line(67, "Send Broadcast Search Error : send_to: Bad file descriptor   ")));
        ASSERT_TRUE(e2e::WaitForReports("bc-held", 1900, 1, search))
            << sim.Stderr() << e2e::DescribeReports();
    }
    EXPECT_EQ(0u, CountReports("bc-held", 67));
    // Indexing the first report is allowed here because the ASSERT in the loop has already seen
    // one arrive.
    EXPECT_EQ(lan.Device(0).address, Text(e2e::ReportsOf("bc-held", 1900)[0].ip));
    // Checked at the device's end as well: no broadcast request got there, from any port.
    EXPECT_EQ(0, sim.CountStderr("on port 68")) << sim.Stderr();
}

} // namespace
