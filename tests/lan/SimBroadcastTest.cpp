// The simulator in a device host answers the finder's broadcast request.
#include "ExpectedWire.h"
#include "LanEnv.h"
#include "UdpProbe.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nasscout::lan;

namespace {

// Runs the simulator in device hosts and plays the finder against it: a probe on port 67
// broadcasts a 148-byte request to port 68 and compares the replies with packets written out by
// hand. The simulator's stderr log is the second witness, for what it received, sent or ignored.
// That log is counted after Stop, when the process can add nothing more.
std::vector<uint8_t> Bytes(const std::array<uint8_t, 148>& packet) { return {packet.begin(), packet.end()}; }

// Replies are sent to port 67 of the requester, so the finder must be bound there to see them. The
// broadcast option is needed as well: a socket without it may not send to 255.255.255.255.
UdpProbe FinderPort67()
{
    UdpProbe::Options options;
    options.port = 67;
    options.broadcast = true;
    return UdpProbe(options);
}

TEST(SimBroadcast, AnswersTheRequestWithTheReplyToPort67OfTheRequester)
{
    const LanEnv& lan = LanEnv::Get();
    Process sim =
        SpawnSimulator(lan.Device(0).ns, {"--device", expected::kDeviceOption, "--notify-interval", "0"});
    UdpProbe finder = FinderPort67();
    auto request = expected::BroadcastRequest();
    finder.SendTo("255.255.255.255", 68, request.data(), request.size());

    std::optional<Datagram> reply = finder.Receive();
    ASSERT_TRUE(reply) << sim.Stderr();
    EXPECT_EQ(reply->bytes, Bytes(expected::BroadcastReply(expected::kBroadcastText)));
    EXPECT_EQ(reply->fromAddress, lan.Device(0).address);
    EXPECT_EQ(reply->fromPort, 68);

    EXPECT_EQ(sim.Stop(), 0) << sim.Stderr();
    // Both log lines name port 67, the finder's source port, which ties the reply to this request
    // and not to some fixed destination.
    EXPECT_EQ(sim.CountStderr("recv 148 bytes from " + lan.Finder().address + ":67 on port 68"), 1)
        << sim.Stderr();
    EXPECT_EQ(
        sim.CountStderr("send 148 bytes to " + lan.Finder().address + ":67 broadcast-reply id=dev-0001"), 1);
}

TEST(SimBroadcast, EveryBroadcastDeviceAnswersAndOthersStayQuiet)
{
    const LanEnv& lan = LanEnv::Get();
    // The quiet device comes first: once the last reply is in, the sim is past it.
    Process sim = SpawnSimulator(lan.Device(0).ns,
                                 {"--notify-interval", "0", "--device", "id=quiet,protocols=multicast",
                                  "--device", "id=b1,host=x", "--device", "id=b2,host=y"});
    Process other = SpawnSimulator(lan.Device(1).ns, {"--notify-interval", "0", "--device", "id=c1"});
    UdpProbe finder = FinderPort67();
    auto request = expected::BroadcastRequest();
    finder.SendTo("255.255.255.255", 68, request.data(), request.size());

    std::vector<std::string> texts;
    // Three replies are due: b1 and b2 from the first simulator and c1 from the second. A missing
    // one ends the test through the ASSERT when Receive gives up, so the loop cannot hang.
    while (texts.size() < 3) {
        std::optional<Datagram> reply = finder.Receive();
        ASSERT_TRUE(reply) << sim.Stderr() << other.Stderr();
        ASSERT_EQ(reply->bytes.size(), 148u);
        // The text field starts at byte 20 and is read up to its zero byte. That needs a text
        // shorter than the 128-byte field; the longest one here has 44 characters.
        texts.emplace_back(reinterpret_cast<const char*>(reply->bytes.data()) + 20);
    }
    // Two processes answer independently, so the order of arrival is open and the texts are sorted
    // before comparing.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"id=b1&host=x&vendor=ZORVA&product=NS-100",
                                               "id=b2&host=y&vendor=ZORVA&product=NS-100",
                                               "id=c1&host=simnas&vendor=ZORVA&product=NS-100"}));
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_EQ(sim.CountStderr("broadcast-reply id=quiet"), 0);
}

TEST(SimBroadcast, OtherDatagramsOnPort68AreLoggedAndNotAnswered)
{
    const LanEnv& lan = LanEnv::Get();
    Process sim = SpawnSimulator(lan.Device(0).ns, {"--notify-interval", "0", "--device", "id=d1"});
    UdpProbe finder = FinderPort67();
    auto request = expected::BroadcastRequest();
    std::vector<uint8_t> reply(request.begin(), request.end());
    // Changing byte 0 alone keeps the length at 148, so this datagram can be refused only for its
    // first byte, and the next one, cut to 147 bytes, only for its length.
    reply[0] = 12; // a device reply is no request
    std::vector<uint8_t> shorter(request.begin(), request.end() - 1);
    finder.SendTo(lan.Device(0).address, 68, reply.data(), reply.size());
    finder.SendTo(lan.Device(0).address, 68, shorter.data(), shorter.size());
    // The valid request goes last. Its answer shows the simulator is still serving after the two
    // datagrams it must ignore.
    finder.SendTo(lan.Device(0).address, 68, request.data(), request.size());

    std::optional<Datagram> answer = finder.Receive();
    ASSERT_TRUE(answer) << sim.Stderr();
    EXPECT_EQ(sim.Stop(), 0);
    // Two datagrams of 148 bytes were sent, the altered one and the valid one. Both are logged,
    // yet a single broadcast-reply line may follow.
    EXPECT_EQ(sim.CountStderr("recv 148 bytes"), 2) << sim.Stderr();
    EXPECT_EQ(sim.CountStderr("recv 147 bytes"), 1) << sim.Stderr();
    EXPECT_EQ(sim.CountStderr("broadcast-reply"), 1) << sim.Stderr();
}

} // namespace
