// The simulator's search answers and notices across the LAN.
#include "ExpectedWire.h"
#include "LanEnv.h"
#include "UdpProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>

using namespace nasscout::lan;

namespace {

// Tests the simulator's multicast side over the LAN: it answers searches sent to this group on
// port 1900 and announces its devices there with alive and byebye notices. Searches go out from an
// unjoined probe, so the answers come back to that probe's own port; notices are read by probes
// that joined the group. Those listeners must exist before the simulator starts, because its first
// alive is not sent again for late joiners when the interval is 0. The stderr log confirms how
// often something was sent.
const char* kGroup = "239.143.255.250";

// An empty ns puts the listener on the finder's host, any other one in that device's host. It has
// to bind port 1900, the port the notices are sent to.
UdpProbe GroupListener(const std::string& ns)
{
    UdpProbe::Options options;
    options.port = 1900;
    UdpProbe probe = ns.empty() ? UdpProbe(options) : UdpProbe::In(ns, options);
    probe.JoinGroup(kGroup);
    return probe;
}

// The next datagram that starts with prefix; the group also carries others.
std::optional<Datagram> ReceiveStarting(UdpProbe& probe, const std::string& prefix)
{
    // Datagrams that do not match are dropped, not kept for a later call. Each Receive has a wait
    // of its own, so steady other traffic can stretch the total beyond one wait.
    while (std::optional<Datagram> datagram = probe.Receive())
        if (datagram->Text().rfind(prefix, 0) == 0)
            return datagram;
    return std::nullopt;
}

TEST(SimMulticast, AnswersTheFindersMSearchAtItsSourcePort)
{
    const LanEnv& lan = LanEnv::Get();
    Process sim = SpawnSimulator(
        lan.Device(0).ns, {"--no-delay", "--notify-interval", "0", "--device", expected::kDeviceOption});
    UdpProbe finder; // any port, not joined: the answer comes straight back
    finder.SendTo(kGroup, 1900, expected::kMSearch);

    std::optional<Datagram> answer = finder.Receive();
    ASSERT_TRUE(answer) << sim.Stderr();
    // The device option sets no location, so LOCATION must name the address of the host the
    // simulator runs in.
    EXPECT_EQ(answer->Text(), expected::SearchAnswer(lan.Device(0).address));
    EXPECT_EQ(answer->fromAddress, lan.Device(0).address);
    EXPECT_EQ(answer->fromPort, 1900);
    EXPECT_EQ(sim.Stop(), 0);
    // The finder's port was picked by the system, so it is asked for here to build the expected
    // log line.
    EXPECT_EQ(sim.CountStderr("recv 129 bytes from " + lan.Finder().address + ":" +
                              std::to_string(finder.Port()) + " on port 1900"),
              1)
        << sim.Stderr();
    EXPECT_EQ(sim.CountStderr("search-answer id=dev-0001"), 1);
}

TEST(SimMulticast, LocationNamesTheConfiguredAddress)
{
    const LanEnv& lan = LanEnv::Get();
    // Address 99 is not the one the simulator sends from, so finding it in the answer shows that
    // the configured location wins over the sender's own address.
    std::string option = std::string(expected::kDeviceOption) + ",location=" + lan.Address(99);
    Process sim =
        SpawnSimulator(lan.Device(0).ns, {"--no-delay", "--notify-interval", "0", "--device", option});
    UdpProbe finder;
    finder.SendTo(kGroup, 1900, expected::kMSearch);
    std::optional<Datagram> answer = finder.Receive();
    ASSERT_TRUE(answer) << sim.Stderr();
    EXPECT_EQ(answer->Text(), expected::SearchAnswer(lan.Address(99)));
}

TEST(SimMulticast, OnlyASearchForTheNasTypeIsAnswered)
{
    const LanEnv& lan = LanEnv::Get();
    // m0 speaks only broadcast and must ignore both searches; m1 has the default protocols and
    // must answer the second one.
    Process sim = SpawnSimulator(lan.Device(0).ns, {"--no-delay", "--notify-interval", "0", "--device",
                                                    "id=m0,protocols=broadcast", "--device", "id=m1"});
    UdpProbe finder;
    // This search for ssdp:all goes first and must stay unanswered. If it were answered, the log
    // would show two search-answer lines instead of one.
    finder.SendTo(kGroup, 1900,
                  "M-SEARCH * HTTP/1.1\r\nHOST: 239.143.255.250:1900\r\nST: ssdp:all\r\nMX: 1\r\n\r\n");
    finder.SendTo(kGroup, 1900, expected::kMSearch);
    std::optional<Datagram> answer = finder.Receive();
    ASSERT_TRUE(answer) << sim.Stderr();
    EXPECT_NE(answer->Text().find("USN: uuid:m1::upnp:rootdevice\r\n"), std::string::npos);
    EXPECT_EQ(sim.Stop(), 0);
    // 72 bytes is the length of the ssdp:all search: 21 for the request line, 28 for HOST, 14 for
    // ST, 7 for MX and 2 for the empty line. It was received and logged, so it was refused and not
    // lost.
    EXPECT_EQ(sim.CountStderr("recv 72 bytes from " + lan.Finder().address), 1) << sim.Stderr();
    EXPECT_EQ(sim.CountStderr("search-answer"), 1) << sim.Stderr();
}

// Each answer waits a random 0..MX seconds. A deadline of MX plus a margin for
// a busy machine is checkable: a delay that ignores MX (the 120 s cap, MX taken
// as tens of seconds) misses it for at least one of several searches.
TEST(SimMulticast, AnswerArrivesWithinMxWithoutTheNoDelayFlag)
{
    const LanEnv& lan = LanEnv::Get();
    Process sim =
        SpawnSimulator(lan.Device(0).ns, {"--notify-interval", "0", "--device", expected::kDeviceOption});
    const std::chrono::seconds kMx(1);
    const std::chrono::seconds kMargin(2);
    const int kSearches = 5;
    UdpProbe finder;
    // The clock starts before the first send, so the 3 seconds cover sending, the random delay and
    // the way back for the five searches together.
    const auto deadline = std::chrono::steady_clock::now() + kMx + kMargin;
    // Several searches make a wrong delay show up. If it were spread evenly over 0 to 10 s, one
    // answer would come within 3 s in 3 of 10 cases, but all five in only about 0.24 % of runs.
    for (int i = 0; i < kSearches; ++i)
        finder.SendTo(kGroup, 1900,
                      "M-SEARCH * HTTP/1.1\r\nHOST: 239.143.255.250:1900\r\n"
                      "ST: urn:schemas-upnp-org:device:HomeNasDevice:1\r\nMX: " +
                          std::to_string(kMx.count()) + "\r\n\r\n");
    for (int i = 0; i < kSearches; ++i) {
        // The wait shrinks with each answer, as the deadline is shared. Once it has passed, the
        // difference turns negative and is raised to 0, so an answer that has already arrived may
        // still be read.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        std::optional<Datagram> answer = finder.Receive(std::max(left, std::chrono::milliseconds(0)));
        ASSERT_TRUE(answer) << "answer " << i + 1 << " of " << kSearches << " not within MX + "
                            << kMargin.count() << " s\n"
                            << sim.Stderr();
        EXPECT_EQ(answer->Text(), expected::SearchAnswer(lan.Device(0).address));
    }
}

TEST(SimMulticast, AliveAtStartAndByebyeOnSignalReachListenersInOtherHosts)
{
    const LanEnv& lan = LanEnv::Get();
    // Both ways of ending the simulator must say goodbye. Every round has a new process and new
    // listeners, so no notice of the first round can be taken for one of the second.
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        UdpProbe finder = GroupListener("");
        UdpProbe neighbour = GroupListener(lan.Device(1).ns);
        Process sim =
            SpawnSimulator(lan.Device(0).ns, {"--notify-interval", "0", "--device", expected::kDeviceOption});

        // Both listeners take their alive notice before the signal is sent; otherwise the next
        // NOTIFY they read would be the alive and not the byebye.
        for (UdpProbe* listener : {&finder, &neighbour}) {
            std::optional<Datagram> alive = ReceiveStarting(*listener, "NOTIFY");
            ASSERT_TRUE(alive) << sim.Stderr();
            EXPECT_EQ(alive->Text(), expected::Notify(lan.Device(0).address, "ssdp:alive"));
            EXPECT_EQ(alive->fromAddress, lan.Device(0).address);
        }
        sim.Signal(signal);
        // A signal must end in an orderly exit with status 0, not in death by the signal. By then
        // the byebye has been sent and waits in the listeners' sockets.
        ASSERT_EQ(sim.Wait(), 0) << sim.Stderr();
        for (UdpProbe* listener : {&finder, &neighbour}) {
            std::optional<Datagram> bye = ReceiveStarting(*listener, "NOTIFY");
            ASSERT_TRUE(bye) << sim.Stderr();
            EXPECT_EQ(bye->Text(), expected::Notify(lan.Device(0).address, "ssdp:byebye"));
        }
        // One log line for two listeners: a notice is sent once to the group and the network
        // delivers it to each member.
        EXPECT_EQ(sim.CountStderr("to 239.143.255.250:1900 notify-alive id=dev-0001"), 1) << sim.Stderr();
        EXPECT_EQ(sim.CountStderr("notify-byebye id=dev-0001"), 1);
    }
}

TEST(SimMulticast, AliveRepeatsEveryInterval)
{
    const LanEnv& lan = LanEnv::Get();
    UdpProbe finder = GroupListener("");
    Process sim =
        SpawnSimulator(lan.Device(0).ns, {"--notify-interval", "0.1", "--device", expected::kDeviceOption});
    // With an interval of 0.1 s the first notice may be the one sent at start, so the second and
    // third can only come from repeating.
    for (int i = 0; i < 3; ++i) {
        std::optional<Datagram> alive = ReceiveStarting(finder, "NOTIFY");
        ASSERT_TRUE(alive) << sim.Stderr();
        EXPECT_NE(alive->Text().find("NTS: ssdp:alive\r\n"), std::string::npos);
    }
}

TEST(SimMulticast, DeviceWithByebyeAfterSaysGoodbyeAndGoesQuiet)
{
    const LanEnv& lan = LanEnv::Get();
    UdpProbe listener = GroupListener("");
    Process sim = SpawnSimulator(lan.Device(0).ns, {"--no-delay", "--notify-interval", "0", "--device",
                                                    "id=leaving,byebye-after=0.2", "--device", "id=staying"});
    std::optional<Datagram> bye;
    // Skips the alive notices of both devices. The loop ends at the first byebye or when nothing
    // more arrives, and the ASSERT below tells the two apart.
    while ((bye = ReceiveStarting(listener, "NOTIFY")) &&
           bye->Text().find("ssdp:byebye") == std::string::npos) {
    }
    ASSERT_TRUE(bye) << sim.Stderr();
    EXPECT_NE(bye->Text().find("USN: uuid:leaving::"), std::string::npos);

    UdpProbe finder;
    // The search is sent after the byebye was seen, so the leaving device must already be silent,
    // while the staying one still answers from the same process.
    finder.SendTo(kGroup, 1900, expected::kMSearch);
    std::optional<Datagram> answer = finder.Receive();
    ASSERT_TRUE(answer) << sim.Stderr();
    EXPECT_NE(answer->Text().find("USN: uuid:staying::"), std::string::npos);
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_EQ(sim.CountStderr("search-answer id=leaving"), 0) << sim.Stderr();
    // Counted after the simulator has ended: its shutdown must not say goodbye a second time for a
    // device that has already left.
    EXPECT_EQ(sim.CountStderr("notify-byebye id=leaving"), 1) << sim.Stderr();
}

} // namespace
