// Per-address workers in the LAN: the finder's host name, under the test's
// control, decides which of its addresses search, each from a port of its own.
#include "E2eSupport.h"
#include "ExpectedWire.h"
#include "LanEnv.h"
#include "WireTap.h"

#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceOpt.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace nasscout::lan;
using e2e::Line;

namespace {

const char* kGroup = "239.143.255.250";
const std::string kV6 = "fd00:231::1";
using Rows = std::vector<std::pair<std::string, int>>;

// The localhost lines stay in because this text replaces the whole hosts file. Each address then
// gets a line of its own with the same finder name, so one lookup of that name yields several
// addresses.
std::string HostsFile(const std::vector<std::string>& addresses)
{
    std::string text = "127.0.0.1 localhost\n::1 localhost ip6-localhost\n";
    for (const std::string& address : addresses)
        text += address + " " + LanEnv::Get().FinderHostName() + "\n";
    return text;
}

// The finder's name as the library looks it up; empty when it does not resolve.
std::vector<std::string> Resolve(const std::string& name)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Fixing the socket type makes getaddrinfo list an address once; without it the same address
    // would come back once per socket type and the comparisons with expected lists would fail.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    std::vector<std::string> addresses;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0)
        return addresses;
    for (addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        char text[NI_MAXHOST];
        // NI_NUMERICHOST gives the address as digits without a reverse lookup, which would
        // otherwise turn it back into the host name from the hosts file.
        if (getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) ==
            0)
            addresses.push_back(text);
    }
    freeaddrinfo(list);
    return addresses;
}

// Port 67 logs a different text from the other workers. The two spaces at the end belong to the
// logged message.
std::string SendLine(int port)
{
    return port == 67 ? Line(67, "Send Broadcast Search Command  ")
                      : Line(port, "Send Search Device Command  ");
}

// Puts one simulated device that answers broadcast and multicast searches in the first device
// host, and a tap on the multicast group in the second. The tap is a member, so it is already
// listening when SetUp starts the simulator and long before a test body sends a search.
class LocalAddressLan : public ::testing::Test {
  protected:
    void SetUp() override
    {
        m_sim = SpawnSimulator(m_lan.Device(0).ns,
                               {"--no-delay", "--notify-interval", "0", "--device",
                                nasscout::sim::FormatDeviceOption(e2e::Device(
                                    "pa-one", "nas-p", "ZORVA", "NS-300", "broadcast+multicast"))});
    }

    // The searches that reached the tap from the finder's addresses, by source.
    std::map<std::pair<std::string, int>, e2e::TappedDatagram>
    SearchesSeen(const std::vector<std::pair<std::string, int>>& wanted)
    {
        // Collects until each wanted source has been seen, or until one Receive times out; a
        // missing source is therefore absent from the result and the caller must check for it.
        // Sources that were not asked for are kept too, and a later search from the same source
        // replaces the earlier one.
        std::map<std::pair<std::string, int>, e2e::TappedDatagram> seen;
        auto complete = [&] {
            for (const auto& source : wanted)
                if (seen.count(source) == 0)
                    return false;
            return true;
        };
        while (!complete()) {
            std::optional<e2e::TappedDatagram> datagram = m_tap.Receive();
            if (!datagram)
                break;
            if (datagram->bytes.compare(0, 8, "M-SEARCH") == 0)
                seen[{datagram->fromAddress, datagram->fromPort}] = *datagram;
        }
        return seen;
    }

    // Declared first because the addresses and the tap below are initialised from it, and members
    // are initialised in order of declaration.
    const LanEnv& m_lan = LanEnv::Get();
    const std::string m_a = m_lan.Finder().address;
    const std::string m_b = m_lan.Address(200);
    const std::string m_c = m_lan.Address(202);
    e2e::WireTap m_tap{m_lan.Device(1).ns, 1900, kGroup};
    Process m_sim;
};

TEST_F(LocalAddressLan, EachAddressSearchesFromItsOwnPortAndGetsItsAnswers)
{
    AddAddress("", m_b + "/24");
    WriteHostsFile(HostsFile({m_a, kV6, m_b}));
    // Checks the ground the test stands on: the lookup does return the IPv6 address, and returns
    // it last although the hosts file names it second. Without this, a missing IPv6 worker below
    // could just mean that the name never resolved to one.
    ASSERT_EQ((std::vector<std::string>{m_a, m_b, kV6}), Resolve(m_lan.FinderHostName()));
    e2e::Library library(true);

    // The two fixed workers come first, with no address. Each IPv4 address then takes the next
    // port in steps of 20: 1530, then 1550, leaving 1570 as the next one to hand out. The IPv6
    // address gets neither a row nor a port, which is also why two "IP = " lines are expected and
    // not three.
    EXPECT_EQ((Rows{{"", 67}, {"", 1900}, {m_a, 1530}, {m_b, 1550}}), e2e::Rows());
    EXPECT_EQ(1570, CSearchDeviceClient::m_nPort);
    EXPECT_EQ(2u, e2e::CountLogPrefix("Get Current Local IP, IP = "));
    EXPECT_LT(searchtest::FindLog("Get Current Local IP, IP = " + m_a + "  "),
              searchtest::FindLog("Get Current Local IP, IP = " + m_b + "  "));

    SendMessageToDevice(nullptr);
    auto seen = SearchesSeen({{m_a, 1530}, {m_b, 1550}});
    for (const auto& source : {std::make_pair(m_a, 1530), std::make_pair(m_b, 1550)}) {
        SCOPED_TRACE(source.first + ":" + std::to_string(source.second));
        // Must come before seen[source], which would insert an empty datagram for a missing source
        // and hide the real failure.
        ASSERT_EQ(1u, seen.count(source));
        EXPECT_EQ(expected::kMSearch, seen[source].bytes);
        EXPECT_EQ(kGroup, seen[source].toAddress);
        ASSERT_TRUE(e2e::WaitForReports("pa-one", source.second, 1))
            << m_sim.Stderr() << e2e::DescribeReports();
        EXPECT_EQ(m_lan.Device(0).address, e2e::Text(e2e::ReportsOf("pa-one", source.second)[0].ip));
        // The simulator's own log confirms the return path: exactly one answer went to this
        // address and port, so the two workers do not share answers.
        EXPECT_EQ(1, m_sim.CountStderr("to " + source.first + ":" + std::to_string(source.second) +
                                       " search-answer id=pa-one"))
            << m_sim.Stderr();
    }
}

TEST_F(LocalAddressLan, AddressGainedBetweenSearchesSearchesFromTheNextOne)
{
    AddAddress("", m_b + "/24");
    WriteHostsFile(HostsFile({m_a, m_b}));
    e2e::Library library(true);
    SendMessageToDevice(nullptr);
    // Waits until the second address has found the device, so the first search has demonstrably
    // worked before the address list changes.
    ASSERT_TRUE(e2e::WaitForReports("pa-one", 1550, 1)) << m_sim.Stderr() << e2e::DescribeReports();

    AddAddress("", m_c + "/24");
    WriteHostsFile(HostsFile({m_a, m_b, m_c}));
    ASSERT_EQ((std::vector<std::string>{m_a, m_b, m_c}), Resolve(m_lan.FinderHostName()));
    // Log lookups below start from this index. The first search already logged the same send lines
    // for four of the ports, and those must not be matched.
    const std::size_t mark = searchtest::LogMessages().size();
    SendMessageToDevice(nullptr);

    // The table is read right after the search returns: the search itself looked the addresses up
    // again and appended the new one. Existing rows keep their ports, the new one takes 1570, and
    // the next free port moves to 1590.
    EXPECT_EQ((Rows{{"", 67}, {"", 1900}, {m_a, 1530}, {m_b, 1550}, {m_c, 1570}}), e2e::Rows());
    EXPECT_EQ(1590, CSearchDeviceClient::m_nPort);
    std::size_t previous = searchtest::FindLog(
        Line(1570, "Init Search Device Work Thread Value, strIP : " + m_c + ", nPort : 1570  "), mark);
    ASSERT_NE(std::string::npos, previous);
    // Each send line must come after the one before it, starting from the new worker's set-up
    // line. This proves that the address was added before the first send of this search, and that
    // the workers send in table order.
    for (int port : {67, 1900, 1530, 1550, 1570}) {
        std::size_t sent = searchtest::FindLog(SendLine(port), mark);
        ASSERT_NE(std::string::npos, sent) << port;
        EXPECT_LT(previous, sent) << port;
        previous = sent;
    }

    const std::pair<std::string, int> fromC(m_c, 1570);
    // The tap may still hold searches from the first round. They land in the map under their own
    // sources and do not end the wait, since only this source is asked for.
    auto seen = SearchesSeen({fromC});
    ASSERT_EQ(1u, seen.count(fromC));
    EXPECT_EQ(expected::kMSearch, seen[fromC].bytes);
    ASSERT_TRUE(e2e::WaitForReports("pa-one", 1570, 1)) << m_sim.Stderr() << e2e::DescribeReports();
}

TEST_F(LocalAddressLan, NameThatDoesNotResolveLeavesTheFixedWorkersFinding)
{
    SetHostName("nasscout-nowhere");
    // Makes sure that the name really fails to resolve here; otherwise the expectations below
    // would test nothing.
    ASSERT_TRUE(Resolve("nasscout-nowhere").empty());
    e2e::Library library(true);
    const std::string error = "Add To Mulitcast Group Error : resolve: Host not found (authoritative)   ";

    EXPECT_EQ((Rows{{"", 67}, {"", 1900}}), e2e::Rows());
    // No address was found, so no port was handed out and the counter still stands at the first
    // per-address port.
    EXPECT_EQ(1530, CSearchDeviceClient::m_nPort);
    std::size_t lookup = searchtest::FindLog("Get Current Local IP Info ");
    ASSERT_NE(std::string::npos, lookup);
    EXPECT_LT(lookup, searchtest::FindLog(error));
    EXPECT_EQ(0u, e2e::CountLogPrefix("Get Current Local IP, IP = "));

    SendMessageToDevice(nullptr);
    // One error comes from the start and one from this search, because the name is looked up again
    // for each search. The failure does not stop the search: the table keeps its two rows and both
    // still find the device.
    EXPECT_EQ(2u, searchtest::CountLog(error));
    EXPECT_EQ(2u, e2e::Rows().size());
    EXPECT_TRUE(e2e::WaitForReports("pa-one", 67, 1)) << m_sim.Stderr() << e2e::DescribeReports();
    EXPECT_TRUE(e2e::WaitForReports("pa-one", 1900, 1)) << m_sim.Stderr() << e2e::DescribeReports();
}

} // namespace
