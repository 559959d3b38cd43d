// The broadcast worker on a real socket, port 67, in the test's own namespace
// (loopback only). Replies come from another socket on 127.0.0.2.
#include "BroadcastTestSupport.h"
#include "UdpProbe.h"

#include "SearchDeviceThread/SearchDeviceBroadcastThread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using broadcast_test::BindError;
using broadcast_test::MakeReply;
using broadcast_test::Results;
using broadcast_test::RunInNamespace;
using broadcast_test::ScratchLog;
using nasscout::lan::Datagram;
using nasscout::lan::UdpProbe;

namespace {

// The worker as the client sets it up; stopped when the test ends.
class RunningWorker {
  public:
    // Set-up runs inside the constructor, so a ScratchLog, Results or blocking socket has to be
    // declared before the RunningWorker to be in place when the port is bound. Destruction runs in
    // reverse, so the worker is told to exit before the log it writes to is switched off and
    // deleted.
    RunningWorker() { worker.InitSearchThread(nullptr, 67, false); }
    ~RunningWorker() { worker.ExitSearchThread(); }
    CSearchDeviceBroadcastThread worker;
};

// Takes the raw bytes of the same default packet that the tests send, so comparing it with a
// received datagram shows that sending changed nothing.
std::vector<char> DefaultRequest()
{
    dhcppacket packet;
    InitDefaultSearchPacket(packet);
    const char* bytes = reinterpret_cast<const char*>(&packet);
    return std::vector<char>(bytes, bytes + sizeof packet);
}

// Where the worker listens for replies.
const char kWorker[] = "127.0.0.1";

// Gives received bytes the type MakeReply returns, so that EXPECT_EQ can compare the two directly.
std::vector<char> Bytes(const Datagram& datagram)
{
    return std::vector<char>(datagram.bytes.begin(), datagram.bytes.end());
}

// The text of the system error follows this prefix in the log line.
const std::string kSendError = "SendThread 67 : Send Broadcast Search Error : ";

TEST(BroadcastSocket, SetUpBindsTheWildcardPortWithoutReuse)
{
    ScratchLog log;
    RunningWorker running;
    // Contains compares whole messages, so the trailing space of the logged text below counts, and
    // an "Error" line cannot pass for the success line.
    EXPECT_TRUE(running.worker.SocketOpen());
    EXPECT_TRUE(running.worker.Receiving());
    EXPECT_TRUE(log.Contains("SendThread 67 : Create Search Device Work Thread "));
    EXPECT_TRUE(log.MessagesStartingWith("SendThread 67 : Create Search Device Work Thread Error").empty());
    // Polled, because the line may not be written yet when set-up returns.
    EXPECT_TRUE(log.WaitFor("SendThread 67 : Wait Reciver Socket Protocol Info  "));

    // Even a socket asking for reuse is refused: the worker's socket did not allow it.
    EXPECT_EQ(EADDRINUSE, BindError("0.0.0.0", 67, true));
    // A wildcard bind covers the loopback address too, so this more specific address must be
    // refused as well.
    EXPECT_EQ(EADDRINUSE, BindError("127.0.0.1", 67, true));
}

TEST(BroadcastSocket, RealReplyIsReportedWithTheSendersAddress)
{
    ScratchLog log;
    Results results;
    RunningWorker running;
    UdpProbe device("127.0.0.2", 0);
    // First byte 11 instead of 12: the worker logs the sender as no device and reports nothing.
    device.SendTo(kWorker, 67, MakeReply("id=NAS-7&host=attic&vendor=Nebro5&product=NB-4", 11));
    // One byte short of the 148 of a whole packet, so it is dropped although its first byte is
    // right.
    device.SendTo(kWorker, 67, MakeReply("id=NAS-7", 12, 1, 147));
    device.SendTo(kWorker, 67, MakeReply("id=NAS-7&host=attic&vendor=Nebro5&product=NB-4"));

    // The good reply is sent last, so once its record is here the two bad datagrams have already
    // been read, and the final count of 1 covers all three.
    ASSERT_TRUE(results.WaitForCount(1));
    deviceinfo record = results.Records()[0];
    EXPECT_EQ("NAS-7", std::string(record.id));
    EXPECT_EQ("127.0.0.2", std::string(record.ip));
    EXPECT_EQ("attic", std::string(record.host));
    EXPECT_EQ("Nebro5", std::string(record.factory));
    EXPECT_EQ("NB-4", std::string(record.product));
    EXPECT_EQ(1, record.type);
    EXPECT_EQ(std::vector<int>{67}, results.Ports());

    // The callback can deliver the record before the worker has written this closing line, so the
    // test waits for it.
    EXPECT_TRUE(log.WaitFor("Handle 67 : Search 67 Thread Find Device Success Handle  "));
    EXPECT_TRUE(log.Contains("SendThread 67 : Recive IP : 127.0.0.2 is not Device "));
    // The length is logged for a datagram of the wrong size too, before it is dropped.
    EXPECT_TRUE(log.Contains("SendThread 67 : Recive Socket Protocol IP : 127.0.0.2, nLen : 147  "));
    EXPECT_TRUE(log.Contains("SendThread 67 : Recive Socket Protocol IP : 127.0.0.2, nLen : 148  "));
    EXPECT_EQ(1u,
              log.MessagesStartingWith("SendThread 67 : Handle Broadcast Recive Information Success").size());
    EXPECT_EQ(1u, results.Count());
}

TEST(BroadcastSocket, PortTakenLeavesTheWorkerClosedAndItsSearchesFail)
{
    ScratchLog log;
    // Has to hold port 67 before the worker is constructed; otherwise the worker would win the
    // port.
    UdpProbe blocker("0.0.0.0", 67);
    RunningWorker running;

    // The plain "Create" line and this error line share a beginning, so a single attempt accounts
    // for two lines when they are counted by that prefix below.
    EXPECT_TRUE(log.Contains(
        "SendThread 67 : Create Search Device Work Thread Error : bind: Address already in use   "));
    EXPECT_FALSE(running.worker.SocketOpen());
    EXPECT_FALSE(running.worker.Receiving());
    EXPECT_TRUE(log.MessagesStartingWith("SendThread 67 : Begin Search Device Work Thread").empty());

    dhcppacket request;
    InitDefaultSearchPacket(request);
    // The call returns 0 even though the send fails; the failure shows only in the log. The second
    // call proves that a failed search does not reopen the socket.
    EXPECT_EQ(0, running.worker.SendSearchCommandToDevice(request));
    EXPECT_EQ(0, running.worker.SendSearchCommandToDevice(request));
    EXPECT_EQ(2u, log.MessagesStartingWith("SendThread 67 : Send Broadcast Search Command  ").size());
    std::vector<std::string> errors = log.MessagesStartingWith(kSendError);
    ASSERT_EQ(2u, errors.size());
    EXPECT_EQ(kSendError + "send_to: Bad file descriptor   ", errors[0]);

    // One attempt, no retry on this or any other port.
    EXPECT_EQ(2u, log.MessagesStartingWith("SendThread 67 : Create Search Device Work Thread ").size());
    EXPECT_TRUE(log.MessagesStartingWith("SendThread 68 ").empty());
}

// Loopback alone has no route for the limited broadcast: the send fails and the
// worker goes on receiving.
TEST(BroadcastSocket, SearchWithoutARouteLogsTheErrorAndKeepsReceiving)
{
    ScratchLog log;
    Results results;
    RunningWorker running;
    dhcppacket request;
    InitDefaultSearchPacket(request);
    EXPECT_EQ(0, running.worker.SendSearchCommandToDevice(request));

    // This shorter prefix matches both the "Command" and the "Error" lines, so the comparison also
    // fixes their order: the command is logged before the send is tried.
    std::vector<std::string> lines = log.MessagesStartingWith("SendThread 67 : Send Broadcast Search ");
    std::vector<std::string> expected = {"SendThread 67 : Send Broadcast Search Command  ",
                                         kSendError + "send_to: Network is unreachable   "};
    EXPECT_EQ(expected, lines);

    // A reply sent after the failed search shows that the send error did not end the receive loop.
    UdpProbe device("127.0.0.2", 0);
    device.SendTo(kWorker, 67, MakeReply("id=after&vendor=Zorva"));
    ASSERT_TRUE(results.WaitForCount(1));
    EXPECT_EQ("after", std::string(results.Records()[0].id));
}

// With a broadcast route on loopback the search comes back to a listener on
// port 68 of this namespace, as it would reach a device on a LAN.
class LoopbackBroadcastRoute {
  public:
    LoopbackBroadcastRoute() { added = RunInNamespace("ip route add " + kRoute); }
    ~LoopbackBroadcastRoute()
    {
        if (added)
            RunInNamespace("ip route del " + kRoute);
    }
    // True only when this object added the route. If the add command fails, for instance because
    // the route exists already, the destructor leaves the routes alone.
    bool added = false;

  private:
    const std::string kRoute = "broadcast 255.255.255.255 dev lo table local src 127.0.0.1";
};

TEST(BroadcastSocket, SearchGoesOutByteForByteFromPort67ToPort68)
{
    // Declared first so that it is destroyed last, after the worker and the listener are gone.
    LoopbackBroadcastRoute route;
    ASSERT_TRUE(route.added);
    ScratchLog log;
    // Bound to the wildcard address because a Linux socket bound to a unicast address is not given
    // broadcast datagrams.
    UdpProbe device("0.0.0.0", 68);
    RunningWorker running;

    dhcppacket request;
    InitDefaultSearchPacket(request);
    EXPECT_EQ(0, running.worker.SendSearchCommandToDevice(request));
    std::optional<Datagram> received = device.Receive();
    // Ends the test when nothing arrived, since the next line dereferences the optional.
    ASSERT_TRUE(received);
    std::vector<char> datagram = Bytes(*received);
    EXPECT_EQ(DefaultRequest(), datagram);
    EXPECT_EQ(67, received->fromPort);
    // Written out by hand so that a change in InitDefaultSearchPacket is noticed; the comparison
    // with DefaultRequest alone would follow such a change. The first byte is 11, which the reply
    // handler rejects as no device.
    const unsigned char head[8] = {0x0B, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(148u, datagram.size());
    EXPECT_EQ(0, std::memcmp(head, datagram.data(), sizeof head));
    // Bytes 8 to 147, the remaining 140, must all be zero.
    for (std::size_t i = 8; i < datagram.size(); ++i)
        ASSERT_EQ(0, datagram[i]) << "byte " << i;

    // A caller's own packet goes out unchanged.
    std::vector<char> custom = MakeReply("probe=1&x", 0x5A, 0xA5);
    custom[3] = 0x33;
    // MakeReply's default size is sizeof(dhcppacket), so this copy reads exactly the whole vector.
    // Byte 3, which MakeReply leaves zero, was set above to show that it is not cleared on the way
    // out.
    std::memcpy(&request, custom.data(), sizeof request);
    EXPECT_EQ(0, running.worker.SendSearchCommandToDevice(request));
    received = device.Receive();
    ASSERT_TRUE(received);
    EXPECT_EQ(custom, Bytes(*received));

    EXPECT_EQ(2u, log.MessagesStartingWith("SendThread 67 : Send Broadcast Search Command  ").size());
    EXPECT_TRUE(log.MessagesStartingWith(kSendError).empty());
}

} // namespace
