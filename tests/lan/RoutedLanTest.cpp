// The routed topology: unicast crosses the router both ways, broadcast and
// multicast stay on the link they were sent on.
#include "LanEnv.h"
#include "UdpProbe.h"

#include <gtest/gtest.h>

using namespace nasscout::lan;

namespace {

// Sends real UDP datagrams over a LAN of two links joined by a router and checks where they
// arrive. Listeners are bound on hosts of either link, the finder or a far device sends, and the
// test reads both sides. An expected datagram may take up to kCrossing; a check for silence uses
// up its whole wait when it passes, so it gets the shorter kStaysHome.
const Millis kCrossing(5000);
// Long enough for a datagram that would cross to have crossed.
const Millis kStaysHome(1500);

// An empty ns opens the socket where the test itself runs, which is the finder's side; otherwise
// it is opened in the given device's ns.
UdpProbe Listener(const std::string& ns, uint16_t port, bool join)
{
    UdpProbe::Options options;
    options.port = port;
    UdpProbe probe = ns.empty() ? UdpProbe(options) : UdpProbe::In(ns, options);
    if (join)
        probe.JoinGroup();
    return probe;
}

TEST(RoutedLan, DescribesBothLinksAndTheRouter)
{
    const LanEnv& lan = LanEnv::Get();
    ASSERT_TRUE(lan.HasFarLink());
    EXPECT_NE(lan.FarSubnet(), lan.Subnet());
    EXPECT_EQ(lan.FarSubnet().rfind("10.231.", 0), 0u);
    EXPECT_EQ(lan.Router().address, lan.Subnet() + ".254");
    EXPECT_EQ(lan.FarRouterAddress(), lan.FarSubnet() + ".254");
    ASSERT_EQ(lan.FarDevices().size(), 1u);
    EXPECT_EQ(lan.FarDevice(0).address, lan.FarSubnet() + ".11");
}

TEST(RoutedLan, UnicastCrossesTheRouterAndTheAnswerComesBack)
{
    const LanEnv& lan = LanEnv::Get();
    UdpProbe far = Listener(lan.FarDevice(0).ns, 1900, false);
    UdpProbe finder;
    finder.SendTo(lan.FarDevice(0).address, 1900, "hello");
    std::optional<Datagram> there = far.Receive(kCrossing);
    ASSERT_TRUE(there);
    EXPECT_EQ(there->fromAddress, lan.Finder().address); // forwarded, not masqueraded
    // The answer goes to the source address and port the far host saw, so it needs a working route
    // back through the router.
    far.SendTo(there->fromAddress, there->fromPort, "back");
    std::optional<Datagram> back = finder.Receive(kCrossing);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Text(), "back");
    EXPECT_EQ(back->fromAddress, lan.FarDevice(0).address);
}

TEST(RoutedLan, BroadcastAndMulticastStayOnTheirLink)
{
    const LanEnv& lan = LanEnv::Get();
    // The four listeners are bound before anything is sent, since UDP keeps nothing for a port
    // that is not open yet.
    UdpProbe nearBroadcast = Listener(lan.Device(0).ns, 68, false);
    UdpProbe farBroadcast = Listener(lan.FarDevice(0).ns, 68, false);
    UdpProbe nearGroup = Listener(lan.Device(0).ns, 1900, true);
    UdpProbe farGroup = Listener(lan.FarDevice(0).ns, 1900, true);

    UdpProbe::Options options;
    options.broadcast = true;
    UdpProbe finder(options);
    finder.SendTo("255.255.255.255", 68, "broadcast");
    finder.SendTo("239.143.255.250", 1900, "group");
    // The near side is read first. Its arrivals prove that both datagrams went out, so silence on
    // the far side means the router kept them back.
    EXPECT_TRUE(nearBroadcast.Receive(kCrossing));
    EXPECT_TRUE(nearGroup.Receive(kCrossing));
    EXPECT_FALSE(farBroadcast.Receive(kStaysHome));
    EXPECT_FALSE(farGroup.Receive(kStaysHome));

    // Nor the other way: a far device's notices never reach the finder's link.
    UdpProbe finderGroup = Listener("", 1900, true);
    UdpProbe farSender = UdpProbe::In(lan.FarDevice(0).ns, UdpProbe::Options{});
    farSender.SendTo("239.143.255.250", 1900, "far group");
    // This receipt shows the far notice was really sent; without it the silence checked next would
    // prove nothing.
    EXPECT_TRUE(farGroup.Receive(kCrossing));
    EXPECT_FALSE(finderGroup.Receive(kStaysHome));
}

} // namespace
