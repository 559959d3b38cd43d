// Per-address workers: the host name's IPv4 addresses each get a worker bound
// to them on 1530, 1550, ...; new addresses are picked up before a search.
// Runs under hostenv: the host name is fixed and its resolution is the hosts
// file each test writes. Addresses live on loopback in the test's namespace,
// and the group is routed onto loopback so that searches really leave.
// Each case needs a process and a namespace of its own, as ctest runs them:
// the worker table is process-wide and the namespace set-up is not undone.
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceThread/SearchDeviceMultiCommandThread.h"
#include "SearchTestSupport.h"
#include "UdpProbe.h"

#include <boost/asio.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using nasscout::lan::Datagram;
using nasscout::lan::UdpProbe;
using searchtest::CountLog;
using searchtest::FindLog;
using searchtest::FindLogPrefix;

// A and B are put on loopback by SetUp. C is left for the test that adds an address while the
// workers run.
const std::string kA = "10.231.0.1";
const std::string kB = "10.231.0.2";
const std::string kC = "10.231.0.3";
// Appears only as an entry in the hosts file; the address SetUp gives the interface is a different
// one in the same fe80::/64 network.
const std::string kV6 = "fe80::231:9";

// Log lines carry the port of the worker that wrote them, which is how the tests tell one worker's
// lines from another's.
std::string Line(int port, const std::string& text)
{
    return "SendThread " + std::to_string(port) + " : " + text;
}

std::string InitLine(const std::string& ip, int port)
{
    return Line(port, "Init Search Device Work Thread Value, strIP : " + ip +
                          ", nPort : " + std::to_string(port) + "  ");
}

std::string SendLine(int port) { return Line(port, "Send Search Device Command  "); }

// Reduces the process-wide worker table to address and port pairs in table order, so that one
// comparison checks which workers exist, where they are bound and in what order they were added.
// The two fixed workers come first, with an empty address.
std::vector<std::pair<std::string, int>> Rows()
{
    std::vector<std::pair<std::string, int>> rows;
    for (const IPANDSEARCHTHREAD& row : CSearchDeviceClient::m_vSearchDeviceThread)
        rows.emplace_back(row.strLocalIP, row.pSearchThread->LocalPort());
    return rows;
}

class LocalAddress : public ::testing::Test {
  protected:
    // A failed ASSERT here ends the set-up and GoogleTest skips the test body, so the checks on
    // the environment stand before the commands that change addresses and routes.
    void SetUp() override
    {
        const char* hosts = std::getenv("NASSCOUT_HOSTS_FILE");
        const char* name = std::getenv("NASSCOUT_HOST_NAME");
        ASSERT_NE(nullptr, hosts) << "run through tests/localaddress/hostenv";
        ASSERT_NE(nullptr, name);
        m_hostsFile = hosts;
        m_hostName = name;
        ASSERT_EQ(m_hostName, boost::asio::ip::host_name());
        struct stat etcHosts {};
        struct stat ours {};
        ASSERT_EQ(0, stat("/etc/hosts", &etcHosts));
        ASSERT_EQ(0, stat(m_hostsFile.c_str(), &ours));
        // Device and inode together identify a file, so this holds only if both paths lead to the
        // same one. Otherwise WriteHosts would edit a file that name resolution does not read.
        ASSERT_TRUE(etcHosts.st_dev == ours.st_dev && etcHosts.st_ino == ours.st_ino)
            << "/etc/hosts is not this test's hosts file";

        ASSERT_TRUE(searchtest::Shell("ip addr add " + kA + "/32 dev lo"));
        ASSERT_TRUE(searchtest::Shell("ip addr add " + kB + "/32 dev lo"));
        // An IPv6 address other than loopback, so that configured-families
        // resolution keeps the name's IPv6 results and the worker must skip them.
        ASSERT_TRUE(searchtest::Shell("ip -6 addr add fe80::231:1/64 dev lo nodad"));
        // The addresses must be there first, as the kernel refuses a preferred source that is not
        // local. With this route a multicast datagram from a socket bound to no address leaves
        // with A as its source.
        ASSERT_TRUE(searchtest::Shell("ip route add 224.0.0.0/4 dev lo src " + kA));
        searchtest::StartLog();
    }

    // Rewritten in place: the bind mount follows the file, not its name.
    void WriteHosts(const std::vector<std::string>& addresses, const std::string& name = "")
    {
        // The stream is flushed and closed when the function returns, so a lookup made after the
        // call sees the complete list.
        std::ofstream file(m_hostsFile, std::ios::trunc);
        // One line per address, in the order given. The tests rely on that order, since it decides
        // which address gets 1530 and which 1550.
        for (const std::string& address : addresses)
            file << address << ' ' << (name.empty() ? m_hostName : name) << '\n';
    }

    void Init() { CSearchDeviceClient::InitSocketThread(searchtest::RecorderCallback(), true); }
    // Looks up the host's addresses again before sending, so a test can change the hosts file
    // between two calls and see the table follow.
    void Search() { CSearchDeviceClient::SendMessageToDevice(m_packet); }

    std::string m_hostsFile;
    std::string m_hostName;
    // Zero-filled; the tests look at the multicast searches and not at what is in this packet.
    dhcppacket m_packet{};
};

TEST_F(LocalAddress, EachIPv4AddressGetsAWorkerThatSearchesFromIt)
{
    WriteHosts({kA, kV6, kB});
    // A device owning the group's port unshared: the multicast worker's group
    // socket stays down, its search socket and the per-address workers work.
    UdpProbe device("0.0.0.0", 1900);
    // The probe has to hold the port and be in the group before Init runs: the workers start their
    // sockets there, and the searches sent later must find it listening.
    device.JoinGroup();
    Init();

    // Per-address ports start at 1530 and go up by 20 for each worker. The IPv6 entry between A
    // and B uses up no port, so B gets 1550 and the next free number is 1570.
    std::vector<std::pair<std::string, int>> expected = {{"", 67}, {"", 1900}, {kA, 1530}, {kB, 1550}};
    EXPECT_EQ(expected, Rows());
    EXPECT_EQ(1570, CSearchDeviceClient::m_nPort);
    EXPECT_FALSE(CSearchDeviceClient::m_vSearchDeviceThread[1].pSearchThread->RetryOnError());
    std::size_t first = FindLog("Get Current Local IP, IP = " + kA + "  ");
    std::size_t second = FindLog("Get Current Local IP, IP = " + kB + "  ");
    ASSERT_NE(std::string::npos, first);
    ASSERT_NE(std::string::npos, second);
    EXPECT_LT(first, second);
    // Searching on from just behind B's line shows that no third address was logged, so the IPv6
    // entry was left out.
    EXPECT_EQ(std::string::npos, FindLogPrefix("Get Current Local IP, IP = ", second + 1));
    EXPECT_EQ(std::string::npos, FindLogPrefix(Line(1530, "Add To Multicast Group")));

    Search();
    // The workers send in table order, so the datagrams are expected as multicast, A, B.
    std::optional<Datagram> fromMulticast = device.Receive();
    std::optional<Datagram> fromA = device.Receive();
    std::optional<Datagram> fromB = device.Receive();
    // All three must hold a datagram before any of them is dereferenced below.
    ASSERT_TRUE(fromMulticast && fromA && fromB);
    EXPECT_EQ(searchtest::MulticastSearchPort(), fromMulticast->fromPort);
    EXPECT_EQ(kA + ":1530", fromA->From());
    EXPECT_EQ(kB + ":1550", fromB->From());
    // The length is given so that the comparison covers exactly the 129 bytes of the request, with
    // no terminating zero sent along.
    EXPECT_EQ(std::string(upnp_searchfmt, 129), fromA->Text());
    EXPECT_EQ(std::string(upnp_searchfmt, 129), fromB->Text());

    device.SendTo(fromA->fromAddress, fromA->fromPort, searchtest::SearchAnswer("dev-a"));
    device.SendTo(fromB->fromAddress, fromB->fromPort, searchtest::SearchAnswer("dev-b"));
    // The answers are handled asynchronously by two workers, so the test waits for both reports
    // before it reads them.
    ASSERT_TRUE(searchtest::WaitUntil([] { return searchtest::Reports().size() == 2; }));
    // Keyed by port because the two reports may come in either order. The port in a report names
    // the worker that received the answer, which ties dev-a to 1530 and dev-b to 1550.
    std::map<int, std::string> idByPort;
    for (const searchtest::Reported& r : searchtest::Reports())
        idByPort[r.port] = r.record.id;
    EXPECT_EQ((std::map<int, std::string>{{1530, "dev-a"}, {1550, "dev-b"}}), idByPort);
    CSearchDeviceClient::ExitSocketThread();
}

TEST_F(LocalAddress, AddressListedTwiceGetsOneWorker)
{
    WriteHosts({kA, kA});
    std::vector<std::string> found;
    CSearchDeviceClient::GetCurrentDeviceLocalIP(found);
    // The lookup itself passes duplicates on; they are dropped only when workers are created, as
    // the single row for A below shows.
    EXPECT_EQ((std::vector<std::string>{kA, kA}), found);

    Init();
    std::vector<std::pair<std::string, int>> expected = {{"", 67}, {"", 1900}, {kA, 1530}};
    EXPECT_EQ(expected, Rows());
    // Only one step of 20 was taken: the second entry for A moved neither the table nor the port.
    EXPECT_EQ(1550, CSearchDeviceClient::m_nPort);
    CSearchDeviceClient::ExitSocketThread();
}

TEST_F(LocalAddress, IPv6OnlyFindsNothingAndSaysNothingMore)
{
    WriteHosts({kV6});
    // A leftover entry, to show that the lookup empties the caller's vector even when it finds
    // nothing to put in.
    std::vector<std::string> found = {"stale"};
    CSearchDeviceClient::GetCurrentDeviceLocalIP(found);
    EXPECT_TRUE(found.empty());
    // Compares the whole log, so an extra line, such as an error about the skipped IPv6 address,
    // would fail the test.
    EXPECT_EQ((std::vector<std::string>{"Get Current Local IP Info "}), searchtest::LogMessages());
}

TEST_F(LocalAddress, UnresolvableNameIsLoggedAndTheFixedWorkersStillSearch)
{
    // The file has an entry, but for another name, so looking up this host's own name fails.
    WriteHosts({kA}, "some-other-host");
    std::vector<std::string> found;
    CSearchDeviceClient::GetCurrentDeviceLocalIP(found);
    EXPECT_TRUE(found.empty());
    // The text is compared byte for byte, so its spelling and its trailing blanks must match what
    // is logged.
    EXPECT_EQ((std::vector<std::string>{
                  "Get Current Local IP Info ",
                  "Add To Mulitcast Group Error : resolve: Host not found (authoritative)   "}),
              searchtest::LogMessages());

    Init();
    EXPECT_EQ(2u, CSearchDeviceClient::m_vSearchDeviceThread.size());
    // With no address found no port is handed out, and the counter keeps its starting value.
    EXPECT_EQ(1530, CSearchDeviceClient::m_nPort);
    CSearchDeviceThread* multicast = CSearchDeviceClient::m_vSearchDeviceThread[1].pSearchThread;
    // The search is sent once, so the worker must be listening beforehand or it could miss its own
    // datagram.
    ASSERT_TRUE(searchtest::WaitUntil([&] { return multicast->Receiving(); }));
    Search();
    EXPECT_EQ(1u, CountLog(SendLine(1900)));
    // The multicast worker hears its own search come back from the group.
    EXPECT_TRUE(searchtest::WaitUntil(
        [] { return CountLog(Line(1900, "Recive Socket Protocol IP : " + kA + ", nLen : 129  ")) == 1; }));
    CSearchDeviceClient::ExitSocketThread();
}

TEST_F(LocalAddress, NewAddressIsAppendedBeforeTheSearchGoesOut)
{
    WriteHosts({kA, kB});
    UdpProbe device("0.0.0.0", 1900);
    device.JoinGroup();
    Init();
    Search();
    // Takes the first search's three datagrams off the socket, so that the loop at the end reads
    // only those of the second search.
    ASSERT_TRUE(device.Receive() && device.Receive() && device.Receive());
    // Marks where the second search's log begins. Without this offset the lookups below would find
    // the first search's lines for 1900, 1530 and 1550.
    std::size_t firstSearchEnd = searchtest::LogMessages().size();

    // The address goes onto the interface before it is listed, so that the new worker can bind to
    // it at once.
    ASSERT_TRUE(searchtest::Shell("ip addr add " + kC + "/32 dev lo"));
    WriteHosts({kA, kB, kC});
    Search();

    std::vector<std::pair<std::string, int>> expected = {
        {"", 67}, {"", 1900}, {kA, 1530}, {kB, 1550}, {kC, 1570}};
    EXPECT_EQ(expected, Rows());
    EXPECT_EQ(1590, CSearchDeviceClient::m_nPort);
    std::size_t appended = FindLog(InitLine(kC, 1570), firstSearchEnd);
    ASSERT_NE(std::string::npos, appended);
    std::size_t previous = appended;
    // Starting from the line that logs the new worker, each send must come later than the one
    // before. This proves both that C was added before anything was sent and that the sends follow
    // table order.
    for (int port : {1900, 1530, 1550, 1570}) {
        std::size_t sent = FindLog(SendLine(port), firstSearchEnd);
        ASSERT_NE(std::string::npos, sent) << port;
        EXPECT_LT(previous, sent) << port;
        previous = sent;
    }
    // The multicast worker logs as 1900 but sends from its separate search socket, so its datagram
    // is known by that socket's port.
    for (int port : {searchtest::MulticastSearchPort(), 1530, 1550, 1570}) {
        std::optional<Datagram> search = device.Receive();
        ASSERT_TRUE(search) << port;
        EXPECT_EQ(port, search->fromPort);
    }
    CSearchDeviceClient::ExitSocketThread();
}

TEST_F(LocalAddress, TakenPortsStillAppendTheWorkerAndAdvanceThePort)
{
    // 10.231.0.9 is in the hosts file but on no interface: every bind fails.
    const std::string missing = "10.231.0.9";
    WriteHosts({kA, kB, missing});
    UdpProbe holder(kA, 1530);
    Init();

    // A finds 1530 taken and moves to 1531, yet B still starts at 1550, because the start port
    // goes up by 20 per worker whatever the tries did. The missing address starts at 1570 and ends
    // at 1590 after 20 retries; it keeps its row although its socket is down.
    std::vector<std::pair<std::string, int>> expected = {
        {"", 67}, {"", 1900}, {kA, 1531}, {kB, 1550}, {missing, 1590}};
    EXPECT_EQ(expected, Rows());
    EXPECT_EQ(1590, CSearchDeviceClient::m_nPort);
    // By the time this line is written the worker has already moved on, so both the prefix and the
    // text show 1531.
    EXPECT_NE(std::string::npos,
              FindLog(Line(1531, "Test Create Search Device Work Thread, testCount = 1, port = 1531  ")));
    // Rows 0 and 1 are the fixed workers, so A is row 2 and the address without an interface is
    // row 4.
    CSearchDeviceThread* moved = CSearchDeviceClient::m_vSearchDeviceThread[2].pSearchThread;
    EXPECT_EQ(1, moved->TestCount());
    EXPECT_TRUE(searchtest::WaitUntil([&] { return moved->Receiving(); }));
    CSearchDeviceThread* down = CSearchDeviceClient::m_vSearchDeviceThread[4].pSearchThread;
    EXPECT_EQ(20, down->TestCount());
    EXPECT_FALSE(down->SocketOpen());
    CSearchDeviceClient::ExitSocketThread();
}

TEST_F(LocalAddress, SameAddressesAtEverySearchChangeNothing)
{
    WriteHosts({kA, kB});
    Init();
    Search();
    Search();
    std::vector<std::pair<std::string, int>> expected = {{"", 67}, {"", 1900}, {kA, 1530}, {kB, 1550}};
    EXPECT_EQ(expected, Rows());
    EXPECT_EQ(1570, CSearchDeviceClient::m_nPort);
    // One lookup from Init and one from each of the two searches. The counts below show that the
    // two later ones created no worker, while both searches were sent.
    EXPECT_EQ(3u, CountLog("Get Current Local IP Info "));
    EXPECT_EQ(1u, CountLog(InitLine(kA, 1530)));
    EXPECT_EQ(1u, CountLog(InitLine(kB, 1550)));
    EXPECT_EQ(2u, CountLog(SendLine(1550)));
    CSearchDeviceClient::ExitSocketThread();
}

TEST_F(LocalAddress, PerAddressWorkerJoinsNoGroupAndLeavesNone)
{
    // This test drives a worker directly and does not go through Init, so the recording callback
    // has to be put in place here.
    searchtest::InstallRecorder();
    CSearchDeviceMultiCommandThead worker;
    worker.InitSearchThread(kA.c_str(), 1530, true);
    ASSERT_TRUE(searchtest::WaitUntil([&] { return worker.Receiving(); }));
    // Checked once the worker receives, when a group join during its start would already have been
    // logged.
    EXPECT_EQ(std::string::npos, FindLogPrefix(Line(1530, "Add To Multicast Group")));
    EXPECT_EQ(std::string::npos, FindLogPrefix(Line(1530, "Alter Device")));
    // Bound to A only: the same port on B is still free.
    EXPECT_NO_THROW(UdpProbe(kB, 1530));

    // Sends from B's address to A's port, so the answer reaches the worker by unicast and needs no
    // group membership.
    UdpProbe device(kB, 1900);
    device.SendTo(kA, 1530, searchtest::SearchAnswer("dev-a"));
    ASSERT_TRUE(searchtest::WaitUntil([] { return searchtest::Reports().size() == 1; }));
    EXPECT_EQ(1530, searchtest::Reports()[0].port);

    worker.ExitSearchThread();
    EXPECT_EQ(1u, CountLog(Line(1530, "Exit Search Device Tread , bExitSock : 1  ")));
    EXPECT_EQ(std::string::npos, FindLogPrefix(Line(1530, "Leave To Multicast Group")));
    EXPECT_EQ(std::string::npos, FindLogPrefix(Line(1530, "Alter Device")));
    EXPECT_FALSE(worker.Receiving());
    // The constructor throws if it cannot bind, so this shows that the exit really gave up the
    // port.
    EXPECT_NO_THROW(UdpProbe(kA, 1530));
}

TEST_F(LocalAddress, UnparsableAddressFailsEveryTry)
{
    CSearchDeviceMultiCommandThead worker;
    worker.InitSearchThread("not-an-address", 1530, true);
    // The first try is on 1530 and each of the 20 retries adds one, which ends at 1550. That makes
    // 21 tries, and 21 error lines below.
    EXPECT_EQ(20, worker.TestCount());
    EXPECT_EQ(1550, worker.LocalPort());
    EXPECT_FALSE(worker.SocketOpen());
    std::vector<std::string> lines = searchtest::LogMessages();
    // Matches the middle of the line only, because the port in the prefix changes from try to try.
    EXPECT_EQ(21, std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                  return line.find(" : Create Search Device Work Thread Error : ") != std::string::npos;
              }));
}

} // namespace
