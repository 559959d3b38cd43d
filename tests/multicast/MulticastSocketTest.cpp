// The multicast worker on real sockets in the test's own network namespace:
// the group join, the retry on the next ports, the search on the wire and the
// shut-down. The namespace has loopback only, so a join fails ("No such
// device") unless a test routes the group onto loopback itself.
// Each case needs a process and a namespace of its own, as ctest runs them:
// the worker table is process-wide and the namespace set-up is not undone.
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceThread/SearchDeviceMulticastThread.h"
#include "SearchTestSupport.h"
#include "UdpProbe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using nasscout::lan::Datagram;
using nasscout::lan::UdpProbe;
using searchtest::CountLog;
using searchtest::FindLog;
using searchtest::FindLogPrefix;

// The address the routing helper below puts on lo, repeated there as a literal in both ip
// commands, so the two must change together. Tests compare a datagram's sender with it.
const char kLocal[] = "10.231.5.1";

// Group traffic on loopback, leaving from 10.231.5.1.
void RouteGroupOverLoopback()
{
    // An ASSERT in a helper returns from the helper alone and the calling test goes on, so a
    // failed ip command shows up here first and again in later checks.
    ASSERT_TRUE(searchtest::Shell("ip addr add 10.231.5.1/32 dev lo"));
    // Needs the address added above, because a route's src must already be an address of this
    // host.
    ASSERT_TRUE(searchtest::Shell("ip route add 224.0.0.0/4 dev lo src 10.231.5.1"));
}

// Occupies the ports from first to last, both included, on every local address. The caller keeps
// the vector in a local variable so that the probes live until its test ends.
std::vector<std::unique_ptr<UdpProbe>> HoldPorts(unsigned short first, unsigned short last)
{
    std::vector<std::unique_ptr<UdpProbe>> held;
    for (unsigned short port = first; port <= last; ++port)
        held.push_back(std::make_unique<UdpProbe>("0.0.0.0", port));
    return held;
}

std::string Line(int port, const std::string& text)
{
    return "SendThread " + std::to_string(port) + " : " + text;
}

// Count and port rise together from 1900, so count 6 names port 1906, both in the prefix and in
// the text. The two spaces at the end belong to the message, since FindLog and CountLog compare
// whole messages.
std::string RetryLine(int count)
{
    int port = 1900 + count;
    return Line(port, "Test Create Search Device Work Thread, testCount = " + std::to_string(count) +
                          ", port = " + std::to_string(port) + "  ");
}

// An alive notice of a device whose LOCATION names another host.
std::string Alive(const std::string& id)
{
    // "ssdp:alive" stands here once, which lets a test turn the notice into a byebye by replacing
    // those ten characters.
    return "NOTIFY * HTTP/1.1\r\nHOST: 239.143.255.250:1900\r\n"
           "LOCATION: http://10.231.5.7:80/desc.xml\r\nNT: upnp:rootdevice\r\nNTS: ssdp:alive\r\n"
           "SERVER: ZEXA/2.1, UPnP/1.0, ZORVA/nas-one/N2/fw-5.1\r\n"
           "USN: uuid:" +
           id + "::upnp:rootdevice\r\n\r\n";
}

// Tests the ending only; the prefix is vouched for by an index that came from FindLogPrefix. An
// index past the end, npos included, gives false, and the size check keeps the subtraction from
// wrapping on a message shorter than the suffix.
bool HasPrefixAndSuffix(std::size_t index, const std::string& suffix)
{
    std::vector<std::string> lines = searchtest::LogMessages();
    return index < lines.size() && lines[index].size() >= suffix.size() &&
           lines[index].compare(lines[index].size() - suffix.size(), suffix.size(), suffix) == 0;
}

class MulticastSocket : public ::testing::Test {
  protected:
    // Log and recorder are in place before a test creates its worker, so the worker's first lines
    // and results are caught too.
    void SetUp() override
    {
        searchtest::StartLog();
        searchtest::InstallRecorder();
    }
    dhcppacket m_packet{};
};

// A join that fails is not fatal: the worker logs it, keeps its socket open and goes on receiving.
// The group is not routed here on purpose, which also makes the later search and the leave fail.
TEST_F(MulticastSocket, FailedJoinIsLoggedAndSetUpGoesOn)
{
    CSearchDeviceMulticastThread worker;
    worker.InitSearchThread(nullptr, 1900, true);

    std::size_t join = FindLogPrefix(Line(1900, "Alter Device Mulitcast Group Error : "));
    ASSERT_NE(std::string::npos, join);
    EXPECT_TRUE(HasPrefixAndSuffix(join, "No such device  \r\n"));
    EXPECT_EQ(std::string::npos, FindLogPrefix(Line(1900, "Create Search Device Work Thread Error")));
    ASSERT_TRUE(worker.SocketOpen());
    ASSERT_TRUE(searchtest::WaitUntil([&] { return worker.Receiving(); }));

    // Answers to its searches, sent to the search socket, still arrive.
    ASSERT_NE(0, worker.SearchPort());
    UdpProbe device("127.0.0.1", 0);
    device.SendTo("127.0.0.1", static_cast<uint16_t>(worker.SearchPort()), searchtest::SearchAnswer("dev-1"));
    ASSERT_TRUE(searchtest::WaitUntil([] { return searchtest::Reports().size() == 1; }));
    // The report carries the worker's local port, not the search port on which the answer came in.
    EXPECT_EQ(1900, searchtest::Reports()[0].port);
    EXPECT_STREQ("127.0.0.1", searchtest::Reports()[0].record.ip);

    // With no route the search cannot leave; the send says so and returns 0.
    EXPECT_EQ(0, worker.SendSearchCommandToDevice(m_packet));
    EXPECT_NE(std::string::npos, FindLogPrefix(Line(1900, "Send Search Device Error : ")));

    worker.ExitSearchThread();
    // A failing leave logs the same text as a failing join, so the search starts one past the
    // join's line; from join itself it would find the old line again.
    std::size_t leave = FindLogPrefix(Line(1900, "Alter Device Mulitcast Group Error : "), join + 1);
    std::size_t exit = FindLog(Line(1900, "Exit Search Device Tread , bExitSock : 1  "));
    ASSERT_NE(std::string::npos, leave);
    ASSERT_NE(std::string::npos, exit);
    EXPECT_LT(leave, exit);
    EXPECT_FALSE(worker.Receiving());
    EXPECT_FALSE(worker.SocketOpen());
    EXPECT_EQ(0, worker.SearchPort());
    EXPECT_NO_THROW(UdpProbe("0.0.0.0", 1900)); // the port is free again
}

// Ports 1900 to 1905 are taken, so the first attempt and five retries fail and the sixth retry
// binds 1906. The search must still go to port 1900 of the group, and its answer must be reported
// under the port the worker ended on.
TEST_F(MulticastSocket, RetryEndsOnFirstFreePortAndGetsItsAnswers)
{
    RouteGroupOverLoopback();
    UdpProbe device("0.0.0.0", 1900); // another program owning 1900, unshared
    // Membership lets this probe see the worker's search, which is sent to the group and not to
    // any one host.
    device.JoinGroup();
    auto held = HoldPorts(1901, 1905);

    CSearchDeviceMulticastThread worker;
    worker.InitSearchThread(nullptr, 1900, true);

    EXPECT_EQ(1906, worker.LocalPort());
    EXPECT_EQ(6, worker.TestCount());
    // Each search starts where the last one matched, so the retry lines have to appear in rising
    // order, not merely somewhere in the log.
    std::size_t previous = 0;
    for (int count = 1; count <= 6; ++count) {
        std::size_t at = FindLog(RetryLine(count), previous);
        ASSERT_NE(std::string::npos, at) << "testCount " << count;
        previous = at;
    }
    EXPECT_EQ(std::string::npos, FindLogPrefix("SendThread 1907 : "));
    // One failure for each of the six held ports, added up over 1900 to 1905.
    EXPECT_EQ(6u, CountLog("SendThread 1900 : Handle Create Search Device Work Thread Error  ") +
                      CountLog(Line(1901, "Handle Create Search Device Work Thread Error  ")) +
                      CountLog(Line(1902, "Handle Create Search Device Work Thread Error  ")) +
                      CountLog(Line(1903, "Handle Create Search Device Work Thread Error  ")) +
                      CountLog(Line(1904, "Handle Create Search Device Work Thread Error  ")) +
                      CountLog(Line(1905, "Handle Create Search Device Work Thread Error  ")));
    EXPECT_EQ(1u, CountLog(Line(1906, "Add To Multicast Group Info ")));
    ASSERT_TRUE(searchtest::WaitUntil([&] { return worker.Receiving(); }));

    worker.SendSearchCommandToDevice(m_packet);
    std::optional<Datagram> search = device.Receive();
    ASSERT_TRUE(search.has_value());
    // The explicit length limits the comparison to the first 129 characters of upnp_searchfmt, and
    // the datagram must be exactly that long.
    EXPECT_EQ(std::string(upnp_searchfmt, 129), search->Text());
    // The search leaves from the search socket; its answer is the worker's.
    EXPECT_EQ(worker.SearchPort(), search->fromPort);
    EXPECT_EQ(kLocal, search->fromAddress);

    // Answers the address and port the search came from, as a UPnP device does, so the reply
    // reaches the search socket and not port 1906.
    device.SendTo(search->fromAddress, search->fromPort, searchtest::SearchAnswer("dev-1906"));
    ASSERT_TRUE(searchtest::WaitUntil([] { return searchtest::Reports().size() == 1; }));
    EXPECT_EQ(1906, searchtest::Reports()[0].port);
    EXPECT_STREQ("dev-1906", searchtest::Reports()[0].record.id);
    EXPECT_STREQ(kLocal, searchtest::Reports()[0].record.ip);

    worker.ExitSearchThread();
    std::size_t leave = FindLog(Line(1906, "Leave To Multicast Group Info "));
    std::size_t exit = FindLog(Line(1906, "Exit Search Device Tread , bExitSock : 1  "));
    ASSERT_NE(std::string::npos, leave);
    ASSERT_NE(std::string::npos, exit);
    EXPECT_LT(leave, exit);
    EXPECT_FALSE(worker.Receiving());
}

// With the retry switched off, one held port is enough to end the set-up: the worker keeps port
// 1900 and count 0, opens no socket and never names port 1901.
TEST_F(MulticastSocket, RetryOffLogsOnlyTheError)
{
    auto held = HoldPorts(1900, 1900);
    CSearchDeviceMulticastThread worker;
    worker.InitSearchThread(nullptr, 1900, false);

    // The system's text for the bind error is part of the message, as are the three spaces behind
    // it; the comparison is exact.
    EXPECT_EQ(
        1u, CountLog(Line(1900, "Create Search Device Work Thread Error : bind: Address already in use   ")));
    EXPECT_EQ(std::string::npos, FindLogPrefix(Line(1900, "Handle Create")));
    EXPECT_EQ(std::string::npos, FindLogPrefix("SendThread 1901 : "));
    EXPECT_EQ(1900, worker.LocalPort());
    EXPECT_EQ(0, worker.TestCount());
    EXPECT_FALSE(worker.SocketOpen());
    EXPECT_FALSE(worker.Receiving());
}

// Holds 21 ports: 1900 for the first attempt and 1901 to 1920 for the twenty retries. The worker
// must stop there, still stand in the table, and take a send and a shut-down without a socket.
TEST_F(MulticastSocket, TwentyFailedRetriesLeaveAWorkerWithoutSocketInTheTable)
{
    auto held = HoldPorts(1900, 1920);
    CSearchDeviceClient::InitSocketThread(searchtest::RecorderCallback(), false);

    // An ASSERT, because the next line reads the second row, where the multicast worker stands.
    ASSERT_EQ(2u, CSearchDeviceClient::m_vSearchDeviceThread.size());
    CSearchDeviceThread* worker = CSearchDeviceClient::m_vSearchDeviceThread[1].pSearchThread;
    EXPECT_EQ(20, worker->TestCount());
    EXPECT_EQ(1920, worker->LocalPort());
    EXPECT_FALSE(worker->SocketOpen());
    EXPECT_FALSE(worker->Receiving());
    for (int count = 1; count <= 20; ++count)
        EXPECT_EQ(1u, CountLog(RetryLine(count))) << "testCount " << count;
    // Port 1921 is free, so a retry beyond the twentieth would have bound it and left its number
    // in the log.
    EXPECT_EQ(std::string::npos, FindLogPrefix("SendThread 1921 : "));
    EXPECT_EQ(1u, CountLog(Line(1920, "Handle Create Search Device Work Thread Error  ")));

    // No route to the group was set up in this test, so the send is announced in the log first and
    // then reports its error.
    CSearchDeviceClient::SendMessageToDevice(m_packet);
    std::size_t send = FindLog(Line(1920, "Send Search Device Command  "));
    std::size_t error = FindLogPrefix(Line(1920, "Send Search Device Error : "));
    ASSERT_NE(std::string::npos, send);
    ASSERT_NE(std::string::npos, error);
    EXPECT_LT(send, error);

    CSearchDeviceClient::ExitSocketThread();
    EXPECT_EQ(1u, CountLog(Line(1920, "Exit Search Device Tread , bExitSock : 1  ")));
}

// The worker is a member of the group it searches, so its own search comes back to it. That
// datagram must be logged as received but produce no report, while notices from another socket
// produce one each.
TEST_F(MulticastSocket, GroupNoticesReachTheWorkerAndItsOwnSearchIsDropped)
{
    RouteGroupOverLoopback();
    CSearchDeviceMulticastThread worker;
    worker.InitSearchThread(nullptr, 1900, false);
    ASSERT_EQ(1u, CountLog(Line(1900, "Add To Multicast Group Info ")));
    ASSERT_TRUE(searchtest::WaitUntil([&] { return worker.Receiving(); }));

    worker.SendSearchCommandToDevice(m_packet);
    const std::string ownSearch = Line(1900, "Recive Socket Protocol IP : 10.231.5.1, nLen : 129  ");
    // Waits until the worker has seen its own search before any notice is sent. A report made from
    // it would then take a place among the two expected below.
    ASSERT_TRUE(searchtest::WaitUntil([&] { return CountLog(ownSearch) == 1; }));

    std::string alive = Alive("dev-7");
    std::string byebye = alive;
    // The count 10 is the length of "ssdp:alive"; the new text is one character longer and the
    // string grows by it.
    byebye.replace(byebye.find("ssdp:alive"), 10, "ssdp:byebye");
    UdpProbe device(kLocal, 0);
    device.SendTo("239.143.255.250", 1900, alive);
    device.SendTo("239.143.255.250", 1900, byebye);

    ASSERT_TRUE(searchtest::WaitUntil([] { return searchtest::Reports().size() == 2; }));
    std::vector<searchtest::Reported> reports = searchtest::Reports();
    // Type 2 stands for alive and 4 for byebye. The checks by index rely on the two datagrams
    // being handled in the order they were sent.
    EXPECT_EQ(2, reports[0].record.type);
    EXPECT_EQ(4, reports[1].record.type);
    // LOCATION names another host: the notice is the sender's all the same.
    EXPECT_STREQ(kLocal, reports[1].record.ip);
    EXPECT_EQ(1900, reports[1].port);
    worker.ExitSearchThread();
}

// An SSDP daemon on the same host binds 0.0.0.0:1900 with SO_REUSEADDR. In
// either start order both sockets bind, both get the group's notices, and the
// unicast datagrams sent to 1900 stay the daemon's.
class MulticastSharedPort : public MulticastSocket, public ::testing::WithParamInterface<bool> {};

TEST_P(MulticastSharedPort, DaemonAndWorkerShareThePortInEitherOrder)
{
    const bool daemonFirst = GetParam();
    RouteGroupOverLoopback();
    UdpProbe::Options shared;
    shared.port = 1900;
    // Linux lets two UDP sockets bind the same address and port this way only when both have set
    // the option, so a successful second bind also shows that the worker sets it.
    shared.reuseAddress = true;
    std::unique_ptr<UdpProbe> daemon;
    if (daemonFirst)
        daemon = std::make_unique<UdpProbe>(shared);
    CSearchDeviceMulticastThread worker;
    worker.InitSearchThread(nullptr, 1900, false);
    if (!daemonFirst) {
        // The probe's constructor throws when it cannot bind, so this is the check that a worker
        // already on the port lets the daemon in.
        ASSERT_NO_THROW(daemon = std::make_unique<UdpProbe>(shared));
    }
    daemon->JoinGroup();
    EXPECT_EQ(std::string::npos, FindLogPrefix(Line(1900, "Create Search Device Work Thread Error")));
    ASSERT_TRUE(searchtest::WaitUntil([&] { return worker.Receiving(); }));

    UdpProbe device(kLocal, 0);
    device.SendTo("239.143.255.250", 1900, Alive("dev-group"));
    ASSERT_TRUE(searchtest::WaitUntil([] { return searchtest::Reports().size() == 1; }));
    EXPECT_STREQ("dev-group", searchtest::Reports()[0].record.id);
    std::optional<Datagram> atDaemon = daemon->Receive();
    ASSERT_TRUE(atDaemon.has_value());
    // The destination shows that the daemon got the notice as group traffic, not by a unicast
    // copy.
    EXPECT_EQ("239.143.255.250", atDaemon->toAddress);

    device.SendTo("127.0.0.1", 1900, searchtest::SearchAnswer("dev-unicast"));
    atDaemon = daemon->Receive();
    ASSERT_TRUE(atDaemon.has_value());
    EXPECT_NE(std::string::npos, atDaemon->Text().find("dev-unicast"));
    // The worker is stopped before the reports are counted, so the one report left must be the
    // group notice's.
    worker.ExitSearchThread();
    EXPECT_EQ(1u, searchtest::Reports().size()) << "the worker took the daemon's unicast datagram";
}

// Bool() runs the test once with false and once with true; the lambda turns these into readable
// names in the test list.
INSTANTIATE_TEST_SUITE_P(Order, MulticastSharedPort, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "DaemonFirst" : "WorkerFirst";
                         });

} // namespace
