// nasscout-cli listing the computers with file shares that WS-Discovery
// finds, in the simulated LAN: Debian's real wsdd as a Samba NAS runs it
// (device host 1), the same NAS with avahi-daemon announcing its SMB share,
// and hosts that send WS-Discovery messages by hand.
#include "CliLan.h"
#include "DnsSdLan.h"
#include "TestSupport.h"
#include "UdpProbe.h"
#include "WsdLan.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace clilan;
using namespace wsdlan;
using nasscout::lan::LanEnv;
using nasscout::lan::Process;
using nasscout::test::WaitUntil;

namespace {

const std::chrono::seconds kListing(30);
const std::chrono::seconds kLeave(40);
const char kUuid[] = "0f0e0d0c-0b0a-4908-8706-050403020100";
const char kId[] = "0f0e0d0c0b0a49088706050403020100";
const char kWorkgroup[] = "SAMBAGRP";

class WsdSourceLan : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const LanEnv& lan = LanEnv::Get();
        nasAddress = lan.Device(0).address;
        nasName = "NAS-" + lan.RunId();
        wsdd = StartWsdd(lan.Device(0).ns, nasName, kWorkgroup, kUuid);
    }

    int List(const std::vector<std::string>& args, std::string& listing)
    {
        Process cli = StartCli(args);
        const std::optional<int> status = cli.Wait(kListing);
        listing = cli.Stdout();
        EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
        return status.value_or(-1);
    }

    Process wsdd;
    std::string nasAddress, nasName;
};

// Without -t: the listing waits for the Probe's answers and the name.
TEST_F(WsdSourceLan, NasListedUnderAllAndProtocolsWsdNotByDefault)
{
    std::string listing;
    ASSERT_EQ(0, List({"--all", "--json"}, listing)) << listing << wsdd.Stderr();
    const std::vector<nlohmann::json> rows = RowsAt(listing, nasAddress);
    ASSERT_EQ(1u, rows.size()) << listing;
    const nlohmann::json& row = rows[0];
    EXPECT_EQ(nlohmann::json{"wsd"}, row["sources"]);
    EXPECT_EQ(nasName, row["host"]);
    EXPECT_EQ(kId, row["id"]);
    EXPECT_EQ("SMB", row["product"]);
    EXPECT_EQ(std::string("Workgroup:") + kWorkgroup, row["extra"]);
    EXPECT_EQ(false, row["accepted"]);
    // Asked its metadata, at its own address.
    EXPECT_EQ(1, wsdd.CountStderr("\"POST /" + std::string(kUuid) + " HTTP/1.1\" 200")) << wsdd.Stderr();

    ASSERT_EQ(0, List({"--protocols", "wsd", "--json"}, listing)) << listing;
    ASSERT_EQ(1u, RowsAt(listing, nasAddress).size()) << listing;
    EXPECT_EQ(row, RowsAt(listing, nasAddress)[0]);
    EXPECT_EQ(1, List({"--json", "-t", "3"}, listing)) << listing;
    EXPECT_TRUE(RowsAt(listing, nasAddress).empty()) << listing;
    EXPECT_EQ(1, List({"--protocols", "vendor,dns-sd", "-t", "3"}, listing)) << listing;
    EXPECT_EQ(std::string::npos, listing.find(nasName)) << listing;

    ASSERT_EQ(0, List({"--protocols", "wsd", "--no-legend"}, listing)) << listing;
    EXPECT_NE(std::string::npos, listing.find(nasName + "  " + nasAddress)) << listing;
    EXPECT_NE(std::string::npos, listing.find("SMB  (wsd)")) << listing;
}

// wsdd on the finder's own host holds 3702 too: the port is shared, and this
// host's shares are listed as well, as over DNS-SD.
TEST_F(WsdSourceLan, SharesThePortWithWsddOnThisHost)
{
    const LanEnv& lan = LanEnv::Get();
    Process here = StartWsdd("", "FINDER-" + lan.RunId(), kWorkgroup, "1f0e0d0c-0b0a-4908-8706-050403020100");
    Process cli = StartCli({"--protocols", "wsd", "--json"});
    ASSERT_EQ(std::optional<int>(0), cli.Wait(kListing)) << Outputs(cli);
    EXPECT_EQ(1u, RowsAt(cli.Stdout(), nasAddress).size()) << Outputs(cli);
    ASSERT_EQ(1u, RowsAt(cli.Stdout(), lan.Finder().address).size()) << Outputs(cli);
    EXPECT_EQ("FINDER-" + lan.RunId(), RowsAt(cli.Stdout(), lan.Finder().address)[0]["host"]);
    EXPECT_EQ(std::string::npos, cli.Stderr().find("3702")) << Outputs(cli);
    EXPECT_TRUE(here.Running()) << here.Stderr();
}

// SIGTERM: wsdd says Bye, and the row goes at once, rescans or not.
TEST_F(WsdSourceLan, ByeRemovesTheRowInWatchMode)
{
    Process watch = StartCli({"--all", "--watch", "--json", "-r", "0"});
    ASSERT_TRUE(WaitUntil([&] { return LastEventAt(watch, nasAddress, "added"); }, kListing))
        << Outputs(watch);
    EXPECT_EQ(nasName, LinesAt(watch, nasAddress)[0]["host"]);
    wsdd.Signal(SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return LastEventAt(watch, nasAddress, "removed"); }, kListing))
        << Outputs(watch) << wsdd.Stderr();
    EXPECT_EQ(std::optional<int>(0), wsdd.Wait());
    watch.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), watch.Wait()) << Outputs(watch);
    EXPECT_EQ(2u, LinesAt(watch, nasAddress).size()) << Outputs(watch);
    EXPECT_FALSE(HasSanitizerReport(watch.Stderr())) << watch.Stderr();
}

// SIGKILL: no Bye. The row stays while wsdd answers each round's Probe, and
// goes once it answered none of two.
TEST_F(WsdSourceLan, KilledWsddLeavesAfterTwoSilentRounds)
{
    Process watch = StartCli({"--protocols", "wsd", "--watch", "--json", "-r", "1"});
    ASSERT_TRUE(WaitUntil([&] { return LastEventAt(watch, nasAddress, "added"); }, kListing))
        << Outputs(watch);
    // Several rounds with answers: still there.
    ASSERT_TRUE(WaitUntil([&] { return wsdd.CountStderr("Probe urn:uuid") >= 4; }, kListing))
        << wsdd.Stderr();
    EXPECT_EQ(1u, LinesAt(watch, nasAddress).size()) << Outputs(watch);
    // Its name was asked once: the metadata version did not change.
    EXPECT_EQ(1, wsdd.CountStderr("\"POST /")) << wsdd.Stderr();

    wsdd.Signal(SIGKILL);
    wsdd.Wait();
    ASSERT_TRUE(WaitUntil([&] { return LastEventAt(watch, nasAddress, "removed"); }, kLeave))
        << Outputs(watch);
    watch.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), watch.Wait()) << Outputs(watch);
    EXPECT_FALSE(HasSanitizerReport(watch.Stderr())) << watch.Stderr();
}

// Hosts that send WS-Discovery by hand: answers to a Probe we never sent,
// and a Hello whose metadata would be fetched from another host. Neither
// makes the finder connect anywhere; the Hello's sender is listed, unnamed.
TEST_F(WsdSourceLan, ForeignAnswersAndXAddrsElsewhereAreNotFollowed)
{
    const LanEnv& lan = LanEnv::Get();
    const std::string liar = lan.Device(1).address;
    const std::string victim = lan.Device(2).address;
    // Counts the connections that reach the victim's port 5357.
    Process listener = nasscout::lan::Spawn(
        lan.Device(2).ns,
        {"python3", "-c",
         "import socket\ns=socket.socket()\ns.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
         "s.bind(('0.0.0.0',5357))\ns.listen()\nprint('listening',flush=True)\n"
         "while True:\n c,a=s.accept()\n print('connected',a[0],flush=True)\n c.close()"},
        "listener");
    ASSERT_TRUE(WaitForStdout(listener, "listening")) << listener.Stderr();
    Process watch = StartCli({"--protocols", "wsd", "--watch", "--json"});
    ASSERT_TRUE(WaitUntil([&] { return LastEventAt(watch, nasAddress, "added"); }, kListing))
        << Outputs(watch);

    nasscout::lan::UdpProbe fake = nasscout::lan::UdpProbe::In(lan.Device(1).ns, {});
    nasscout::lan::UdpProbe third = nasscout::lan::UdpProbe::In(lan.Device(2).ns, {});
    const std::string wsddEndpoint = "urn:uuid:9f74e540-0426-557d-9f15-eeabe5538751";
    const std::string other = "urn:uuid:11111111-2222-4333-8444-555555555555";
    // Matches relating to a request nobody sent, naming the victim's own address.
    third.SendTo(
        lan.Finder().address, 3702,
        GoldenMessage("resolve-matches.xml",
                      {{wsddEndpoint, other}, {"http://10.231.231.11:5357", "http://" + victim + ":5357"}}));
    // A computer by its types, so that it is listed without its metadata.
    fake.SendTo(
        "239.255.255.250", 3702,
        GoldenMessage("hello.xml", {{wsddEndpoint, other},
                                    {"<wsd:XAddrs>http://10.231.190.11:5357",
                                     "<wsd:Types>wsdp:Device pub:Computer</wsd:Types><wsd:XAddrs>http://" +
                                         victim + ":5357"}}));
    ASSERT_TRUE(WaitUntil([&] { return LastEventAt(watch, liar, "added"); }, kListing)) << Outputs(watch);
    EXPECT_EQ("", LinesAt(watch, liar)[0]["host"]) << Outputs(watch);
    EXPECT_EQ(nlohmann::json{"wsd"}, LinesAt(watch, liar)[0]["sources"]) << Outputs(watch);

    // A Bye for it from another host is not its Bye.
    third.SendTo("239.255.255.250", 3702, GoldenMessage("bye.xml", {{wsddEndpoint, other}}));
    // A moment for a connection or a removal that should not come.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(std::string::npos, listener.Stdout().find("connected")) << listener.Stdout();
    EXPECT_TRUE(LinesAt(watch, victim).empty()) << Outputs(watch);
    EXPECT_TRUE(LastEventAt(watch, liar, "added")) << Outputs(watch);
    fake.SendTo("239.255.255.250", 3702, GoldenMessage("bye.xml", {{wsddEndpoint, other}}));
    ASSERT_TRUE(WaitUntil([&] { return LastEventAt(watch, liar, "removed"); }, kListing)) << Outputs(watch);
    EXPECT_EQ(2u, LinesAt(watch, liar).size()) << Outputs(watch);
    watch.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), watch.Wait()) << Outputs(watch);
    EXPECT_FALSE(HasSanitizerReport(watch.Stderr())) << watch.Stderr();
}

// A responder answers a Probe after a random delay, so its answer may come
// after its Bye: played by hand, the answer repeated after the Bye does not
// bring the row back; a new Hello does.
TEST_F(WsdSourceLan, LateProbeMatchAfterByeDoesNotBringTheRowBack)
{
    const LanEnv& lan = LanEnv::Get();
    const std::string played = lan.Device(1).address;
    nasscout::lan::UdpProbe::Options options;
    options.port = 3702;
    options.reuseAddress = true;
    nasscout::lan::UdpProbe device = nasscout::lan::UdpProbe::In(lan.Device(1).ns, options);
    device.JoinGroup("239.255.255.250");
    Process watch = StartCli({"--protocols", "wsd", "--watch", "--json", "-r", "0"});

    std::optional<nasscout::lan::Datagram> probe;
    while (!probe) {
        std::optional<nasscout::lan::Datagram> d = device.Receive(std::chrono::seconds(10));
        ASSERT_TRUE(d) << Outputs(watch);
        if (d->fromAddress == lan.Finder().address && d->Text().find("discovery/Probe<") != std::string::npos)
            probe = d;
    }
    const std::string text = probe->Text();
    const std::size_t idAt = text.find("<wsa:MessageID>") + std::strlen("<wsa:MessageID>");
    const std::string probeId = text.substr(idAt, text.find('<', idAt) - idAt);
    const std::string wsddEndpoint = "urn:uuid:9f74e540-0426-557d-9f15-eeabe5538751";
    const std::string endpoint = "urn:uuid:21111111-2222-4333-8444-555555555555";
    // Transport addresses elsewhere: listed at once, without a name.
    const std::string matches = GoldenMessage(
        "probe-matches.xml",
        {{wsddEndpoint, endpoint},
         {"urn:uuid:1d17630b-0874-4e8a-b18f-a35ab7e65c1a", probeId},
         {"</wsd:Types>", "</wsd:Types><wsd:XAddrs>http://" + lan.Address(99) + "/x</wsd:XAddrs>"}});
    device.SendTo(probe->fromAddress, probe->fromPort, matches);
    ASSERT_TRUE(WaitUntil([&] { return LastEventAt(watch, played, "added"); }, kListing)) << Outputs(watch);

    device.SendTo("239.255.255.250", 3702, GoldenMessage("bye.xml", {{wsddEndpoint, endpoint}}));
    ASSERT_TRUE(WaitUntil([&] { return LastEventAt(watch, played, "removed"); }, kListing)) << Outputs(watch);
    device.SendTo(probe->fromAddress, probe->fromPort, matches);
    // A moment for a line that should not come.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(2u, LinesAt(watch, played).size()) << Outputs(watch);

    device.SendTo(
        "239.255.255.250", 3702,
        GoldenMessage("hello.xml", {{wsddEndpoint, endpoint},
                                    {"<wsd:XAddrs>http://10.231.190.11:5357",
                                     "<wsd:Types>wsdp:Device pub:Computer</wsd:Types><wsd:XAddrs>http://" +
                                         lan.Address(99) + ":5357"}}));
    ASSERT_TRUE(WaitUntil([&] { return LastEventAt(watch, played, "added"); }, kListing)) << Outputs(watch);
    watch.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), watch.Wait()) << Outputs(watch);
    EXPECT_FALSE(HasSanitizerReport(watch.Stderr())) << watch.Stderr();
}

// A responder sends each Hello several times with one MessageID; wsdd ended
// just after it started said Bye between the repeats, and the next repeat
// listed it again. Played by hand: a repeat is not a new Hello, another
// MessageID is.
TEST_F(WsdSourceLan, RepeatedHelloAfterByeBroughtTheRowBack)
{
    const LanEnv& lan = LanEnv::Get();
    const std::string played = lan.Device(2).address;
    nasscout::lan::UdpProbe device = nasscout::lan::UdpProbe::In(lan.Device(2).ns, {});
    Process watch = StartCli({"--protocols", "wsd", "--watch", "--json", "-r", "0"});
    ASSERT_TRUE(WaitUntil([&] { return LastEventAt(watch, nasAddress, "added"); }, kListing))
        << Outputs(watch);
    const std::string wsddEndpoint = "urn:uuid:9f74e540-0426-557d-9f15-eeabe5538751";
    const std::string endpoint = "urn:uuid:31111111-2222-4333-8444-555555555555";
    // A computer by its types, its metadata nowhere: listed without a name.
    const std::vector<std::pair<std::string, std::string>> asComputer = {
        {wsddEndpoint, endpoint},
        {"<wsd:XAddrs>http://10.231.190.11:5357",
         "<wsd:Types>wsdp:Device pub:Computer</wsd:Types><wsd:XAddrs>http://" + lan.Address(99) + ":5357"}};
    const std::string hello = GoldenMessage("hello.xml", asComputer);
    device.SendTo("239.255.255.250", 3702, hello);
    ASSERT_TRUE(WaitUntil([&] { return LastEventAt(watch, played, "added"); }, kListing)) << Outputs(watch);
    device.SendTo("239.255.255.250", 3702, GoldenMessage("bye.xml", {{wsddEndpoint, endpoint}}));
    ASSERT_TRUE(WaitUntil([&] { return LastEventAt(watch, played, "removed"); }, kListing)) << Outputs(watch);

    device.SendTo("239.255.255.250", 3702, hello);
    // A moment for a line that should not come.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(2u, LinesAt(watch, played).size()) << Outputs(watch);

    std::vector<std::pair<std::string, std::string>> anew = asComputer;
    anew.push_back(
        {"urn:uuid:e82fdb48-fb89-11f1-acf6-fa836f9f285d", "urn:uuid:e82fdb48-fb89-11f1-acf6-000000000001"});
    device.SendTo("239.255.255.250", 3702, GoldenMessage("hello.xml", anew));
    ASSERT_TRUE(WaitUntil([&] { return LastEventAt(watch, played, "added"); }, kListing)) << Outputs(watch);
    watch.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), watch.Wait()) << Outputs(watch);
    EXPECT_FALSE(HasSanitizerReport(watch.Stderr())) << watch.Stderr();
}

// One NAS that runs avahi-daemon with its SMB share and wsdd: one row, both sources.
class WsdAndDnsSdLan : public dnssdlan::DnsSdLanTest {};

TEST_F(WsdAndDnsSdLan, NasOfBothProtocolsIsOneRow)
{
    const LanEnv& lan = LanEnv::Get();
    const std::string address = lan.Device(0).address;
    const std::string name = "nas-" + lan.RunId();
    dnssdlan::DaemonHost nas(lan.Device(0).ns, name);
    nas.PutServiceFile("smb", dnssdlan::ServiceXml("_smb._tcp", 445));
    nas.ReloadServices();
    Process wsdd = StartWsdd(lan.Device(0).ns, name, kWorkgroup, kUuid);
    ASSERT_TRUE(WaitUntil([&] { return browser->At("_smb._tcp", address).size() == 1; }, kListing))
        << browser->Output();

    Process cli = StartCli({"--all", "--json", "-t", "4"});
    ASSERT_EQ(std::optional<int>(0), cli.Wait(kListing)) << Outputs(cli);
    const std::vector<nlohmann::json> rows = RowsAt(cli.Stdout(), address);
    ASSERT_EQ(1u, rows.size()) << Outputs(cli);
    EXPECT_EQ((nlohmann::json{"dns-sd", "wsd"}), rows[0]["sources"]) << Outputs(cli);
    EXPECT_EQ(name, rows[0]["host"]);
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
}

} // namespace
