// A search sent straight to one address reaches a device behind the router,
// which no broadcast or group search ever does.
#include "E2eSupport.h"
#include "LanEnv.h"
#include "WireTap.h"

#include "SearchDeviceOpt.h"

#include <gtest/gtest.h>

#include <string>

using namespace nasscout::lan;
using e2e::CountReports;
using e2e::Line;

namespace {

// Used where a test expects nothing to come. When more than one tap is checked, only the first
// waits this long; the later ones get 100 ms, because the same time has already passed for them.
const std::chrono::milliseconds kQuiet(1500);

// The id comes back in the reports, so a test counts its device's reports by the id it passes
// here.
Process FarDevice(const std::string& id, const std::string& protocols)
{
    const LanEnv& lan = LanEnv::Get();
    return SpawnSimulator(
        lan.FarDevice(0).ns,
        {"--no-delay", "--notify-interval", "0", "--device",
         nasscout::sim::FormatDeviceOption(e2e::Device(id, "far-nas", "ZORVA", "NS-100", protocols))});
}

TEST(AddressSearchLan, FarDeviceAnswersOnlyTheSearchSentToItsAddress)
{
    const LanEnv& lan = LanEnv::Get();
    Process far = FarDevice("far-both", "broadcast+multicast");
    e2e::Library library(false);

    // The group search goes first, while no report exists yet, so the reports awaited further down
    // can only come from the search sent to the address.
    SendMessageToDevice(nullptr);
    EXPECT_FALSE(searchtest::WaitUntil(
        [] { return CountReports("far-both", 67) + CountReports("far-both", 1900) > 0; }, kQuiet))
        << e2e::DescribeReports();

    ASSERT_EQ(0, SendMessageToAddress(lan.FarDevice(0).address.c_str(), nullptr));
    EXPECT_TRUE(e2e::WaitForReports("far-both", 67, 1)) << e2e::DescribeReports() << far.Stderr();
    EXPECT_TRUE(e2e::WaitForReports("far-both", 1900, 1)) << e2e::DescribeReports() << far.Stderr();
    const std::string target = lan.FarDevice(0).address;
    // The log is counted from the start of the test, so a count of one also shows that the group
    // search before it never logged this target.
    EXPECT_EQ(1u, searchtest::CountLog("SendMessage : ipv4 is " + target + ", pdhcp is NULL "));
    EXPECT_EQ(1u, searchtest::CountLog(Line(67, "Send Broadcast Search Command To " + target + "  ")));
    EXPECT_EQ(1u, searchtest::CountLog(Line(1900, "Send Search Device Command To " + target + "  ")));
    // The reply went through the ordinary parser: the device's address is its own.
    for (const deviceinfo& report : e2e::ReportsOf("far-both", 67))
        EXPECT_EQ(target, e2e::Text(report.ip));
}

TEST(AddressSearchLan, EachWorkerSendsItsOwnSearchFromItsOwnPort)
{
    const LanEnv& lan = LanEnv::Get();
    // Both taps are open before the search is sent, so neither datagram can be missed. The request
    // leaves from port 67 and arrives on 68.
    e2e::WireTap dhcp(lan.FarDevice(0).ns, 68);
    e2e::WireTap ssdp(lan.FarDevice(0).ns, 1900);
    e2e::Library library(true);

    dhcppacket request;
    InitDefaultSearchPacket(request);
    request.text[0] = 'x'; // the caller's packet goes out as it is
    ASSERT_EQ(0, SendMessageToAddress(lan.FarDevice(0).address.c_str(), &request));

    std::optional<e2e::TappedDatagram> broadcast = dhcp.Receive();
    ASSERT_TRUE(broadcast);
    // The string is built with an explicit length, so zero bytes inside the packet are compared
    // too and don't end it early.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&request), sizeof request), broadcast->bytes);
    EXPECT_EQ(67, broadcast->fromPort);
    EXPECT_EQ(lan.FarDevice(0).address, broadcast->toAddress);
    std::optional<e2e::TappedDatagram> search = ssdp.Receive();
    ASSERT_TRUE(search);
    EXPECT_EQ(129u, search->bytes.size());
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // check.
    EXPECT_EQ(0u, search->bytes.rfind("M-SEARCH * HTTP/1.1\r\n", 0));
    EXPECT_EQ(searchtest::MulticastSearchPort(), search->fromPort);
    // Not the per-address workers: one datagram each, no more.
    EXPECT_FALSE(ssdp.Receive(kQuiet));
    EXPECT_FALSE(dhcp.Receive(std::chrono::milliseconds(100)));
}

TEST(AddressSearchLan, InvalidAddressIsRefusedAndNothingIsSent)
{
    const LanEnv& lan = LanEnv::Get();
    e2e::WireTap dhcp(lan.FarDevice(0).ns, 68);
    e2e::WireTap ssdp(lan.FarDevice(0).ns, 1900);
    // A refused address must not turn into an ordinary broadcast either. The far taps couldn't see
    // one, as it doesn't pass the router, so a near device host listens too.
    e2e::WireTap nearDhcp(lan.Device(0).ns, 68);
    e2e::Library library(false);

    // Some of these pass looser parsers: inet_aton, for one, takes "10.231.1" as 10.231.0.1.
    for (const char* bad : {"256.1.1.1", "10.231.1", "10.231.1.1/24", "far-nas", "", " 10.231.1.1", "::1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(-1, SendMessageToAddress(bad, nullptr));
    }
    EXPECT_EQ(-1, SendMessageToAddress(nullptr, nullptr));
    // Seven strings and the null pointer make eight, so null is refused with the same log line.
    EXPECT_EQ(8u, searchtest::CountLog("SendMessage : ipv4 is not an IPv4 address "));
    EXPECT_FALSE(dhcp.Receive(kQuiet));
    EXPECT_FALSE(ssdp.Receive(std::chrono::milliseconds(100)));
    EXPECT_FALSE(nearDhcp.Receive(std::chrono::milliseconds(100)));
}

} // namespace
