// A machine with no network at all (loopback only, no route): joining the
// group fails with "No such device" and every search send with "Network is
// unreachable", yet each worker still receives what reaches its port.
#include "FinderRun.h"
#include "SearchTestSupport.h"
#include "SimDevice.h"
#include "SimWire.h"
#include "TestSupport.h"
#include "UdpProbe.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <string>

using namespace fault;
using nasscout::lan::UdpProbe;
using nasscout::test::TempDir;

namespace {

std::string Line(int port, const std::string& text)
{
    return "SendThread " + std::to_string(port) + " : " + text;
}

TEST(NoRoute, JoinAndSendsFailWhileEveryWorkerStillReceives)
{
    // A host name of our own that resolves to loopback, whatever this machine is called.
    if (unshare(CLONE_NEWUTS) != 0 || sethostname("localhost", std::strlen("localhost")) != 0)
        GTEST_SKIP() << "no UTS namespace here";
    TempDir log;
    StartFinder(true, log.prefix());
    EXPECT_TRUE(Logged(Line(1900, "Alter Device Mulitcast Group Error : set_option: No such device  \r\n")))
        << LogText();
    Search();
    EXPECT_TRUE(Logged(Line(67, "Send Broadcast Search Error : send_to: Network is unreachable   ")))
        << LogText();
    EXPECT_TRUE(Logged(Line(1900, "Send Search Device Error : send_to: Network is unreachable   ")))
        << LogText();
    // The per-address worker is bound to 127.0.0.1: its search leaves through
    // loopback without an error, and goes nowhere.
    ASSERT_TRUE(WorkerReceiving(67) && WorkerReceiving(1900) && WorkerReceiving(1530)) << LogText();

    // Devices on loopback still get through to every worker.
    nasscout::sim::SimDevice device;
    device.id = "loop1";
    device.host = "loopnas";
    UdpProbe peer;
    nasscout::sim::BroadcastPacket reply = nasscout::sim::BroadcastReply(device);
    peer.SendTo("127.0.0.1", 67, reply.data(), reply.size());
    // Answers come back to the multicast worker's search socket.
    peer.SendTo("127.0.0.1", static_cast<uint16_t>(searchtest::MulticastSearchPort()),
                nasscout::sim::SearchAnswer(device, "127.0.0.1"));
    device.id = "loop2";
    peer.SendTo("127.0.0.1", 1530, nasscout::sim::SearchAnswer(device, "127.0.0.1"));
    EXPECT_TRUE(nasscout::test::WaitUntil([] {
        return IdsSeen(67) == std::set<std::string>{"loop1"} &&
               IdsSeen(1900) == std::set<std::string>{"loop1"} &&
               IdsSeen(1530) == std::set<std::string>{"loop2"};
    }));
    StopFinder();
    EXPECT_TRUE(AllReceiveThreadsEnded());
}

} // namespace
