// nasscout-cli --watch --publish in the simulated LAN: simulated devices in
// device hosts 1 and 2, avahi-daemon on a private bus in the finder, and the
// desktop next door (the last host) browsing with avahi-browse.
#include "CliLan.h"
#include "DnsSdLan.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include "SimWire.h"
#include "UdpProbe.h"

#include <strings.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace dnssdlan;
using namespace clilan;
using nasscout::lan::LanEnv;
using nasscout::lan::Process;
using nasscout::test::WaitUntil;

namespace {

const std::chrono::seconds kAnnounce(20);

class DnsSdCliLan : public DnsSdLanTest {
  protected:
    Process StartPublishing() { return StartCli({"--watch", "--publish"}); }
    std::string Why(const Process& cli) { return browser->Output() + Outputs(cli); }
};

TEST_F(DnsSdCliLan, EachDeviceResolvesFarAwayGoodbyeAndSigtermWithdraw)
{
    const std::string a = LanEnv::Get().Device(0).address, b = LanEnv::Get().Device(1).address;
    Process cli = StartPublishing();
    Process zorva = StartDevice(0, kZorva), nebro = StartDevice(1, kNebro);
    ASSERT_TRUE(WaitUntil([&] { return browser->BothAt(a) && browser->BothAt(b); }, kAnnounce)) << Why(cli);

    for (const char* type : {"_smb._tcp", "_http._tcp"}) {
        const BrowseLine z = browser->At(type, a).at(0);
        EXPECT_EQ(kZorva.host, z.name);
        EXPECT_EQ(kZorva.host + ".local", z.host);
        EXPECT_TRUE(HasTxt(z, "vendor=ZORVA")) << Why(cli);
        EXPECT_TRUE(HasTxt(z, "model=" + kZorva.product)) << Why(cli);
        EXPECT_TRUE(HasTxt(z, "id=" + kZorva.id)) << Why(cli);
        EXPECT_TRUE(HasTxt(browser->At(type, b).at(0), "vendor=NEBRO5")) << Why(cli);
    }
    EXPECT_EQ(445, browser->At("_smb._tcp", a).at(0).port);
    EXPECT_EQ(80, browser->At("_http._tcp", a).at(0).port);

    // The simulator says goodbye as it stops: the far browser loses the device.
    EXPECT_EQ(0, zorva.Stop()) << zorva.Stderr();
    ASSERT_TRUE(WaitUntil([&] { return browser->NoneAt(a); }, kAnnounce)) << Why(cli);
    EXPECT_TRUE(browser->BothAt(b)) << Why(cli);

    cli.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);
    ASSERT_TRUE(WaitUntil([&] { return browser->Current().empty(); }, kAnnounce)) << Why(cli);
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
}

TEST_F(DnsSdCliLan, TwoDevicesWithOneHostNameBothAppearRenamed)
{
    const std::string a = LanEnv::Get().Device(0).address, b = LanEnv::Get().Device(1).address;
    SimDevice twin = kNebro;
    twin.host = kZorva.host;
    Process cli = StartPublishing();
    Process first = StartDevice(0, kZorva), second = StartDevice(1, twin);
    ASSERT_TRUE(WaitUntil([&] { return browser->BothAt(a) && browser->BothAt(b); }, kAnnounce)) << Why(cli);
    const BrowseLine one = browser->At("_smb._tcp", a).at(0), two = browser->At("_smb._tcp", b).at(0);
    EXPECT_NE(one.name, two.name) << Why(cli);
    EXPECT_NE(one.host, two.host) << Why(cli);
    // The renamed one keeps the name it came from.
    for (const BrowseLine& line : {one, two}) {
        EXPECT_EQ(0u, line.name.rfind(kZorva.host, 0)) << line.name;
        EXPECT_EQ(0u, line.host.rfind(kZorva.host, 0)) << line.host;
    }
    cli.Signal(SIGINT);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);
}

// Killing avahi-daemon is survived: one line says so, watching goes on, and
// once the daemon is back the devices are announced again.
TEST_F(DnsSdCliLan, DaemonKilledThenRestartedPublishingResumes)
{
    const std::string a = LanEnv::Get().Device(0).address, b = LanEnv::Get().Device(1).address;
    Process cli = StartPublishing();
    Process zorva = StartDevice(0, kZorva);
    ASSERT_TRUE(WaitUntil([&] { return browser->BothAt(a); }, kAnnounce)) << Why(cli);

    finder->KillAvahi();
    ASSERT_TRUE(cli.WaitForStderr("nasscout-cli: avahi-daemon went away")) << Why(cli);
    // Still watching: a device that comes meanwhile is listed, and later published.
    Process nebro = StartDevice(1, kNebro);
    ASSERT_TRUE(WaitForStdout(cli, "+\t" + kNebro.host + "\t")) << Why(cli);
    finder->StartAvahi();
    ASSERT_TRUE(cli.WaitForStderr("nasscout-cli: avahi-daemon is running")) << Why(cli);

    // A fresh desktop daemon: what it sees comes from live answers, not its cache.
    browser.reset();
    desktop->KillAvahi();
    desktop->StartAvahi();
    browser.reset(new FarBrowser(*desktop));
    ASSERT_TRUE(WaitUntil([&] { return browser->BothAt(a) && browser->BothAt(b); }, kAnnounce)) << Why(cli);
    EXPECT_EQ(1, cli.CountStderr("avahi-daemon went away")) << Outputs(cli);
    EXPECT_TRUE(cli.Running());
    cli.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);
}

// A device that goes silent without a goodbye leaves the list when watch
// mode's rescans expire it, and its announcement goes with it.
TEST_F(DnsSdCliLan, SilentDeviceExpiresAndIsWithdrawn)
{
    const std::string a = LanEnv::Get().Device(0).address;
    Process cli = StartCli({"--watch", "--rescan", "0.5", "--publish"});
    Process zorva = StartDevice(0, Speaking(kZorva, "broadcast"));
    ASSERT_TRUE(WaitUntil([&] { return browser->BothAt(a); }, kAnnounce)) << Why(cli);
    zorva.Signal(SIGKILL); // no goodbye
    ASSERT_TRUE(WaitForStdout(cli, "-\t" + kZorva.host + "\t")) << Why(cli);
    ASSERT_TRUE(WaitUntil([&] { return browser->NoneAt(a); }, kAnnounce)) << Why(cli);
    cli.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);
}

// No daemon at all: one line, and watching works as without --publish.
TEST_F(DnsSdCliLan, WithoutDaemonOneLineAndWatchingGoesOn)
{
    finder->KillAvahi();
    Process cli = StartPublishing();
    Process zorva = StartDevice(0, kZorva);
    ASSERT_TRUE(WaitForStdout(cli, "+\t" + kZorva.host + "\t")) << Outputs(cli);
    EXPECT_EQ(1, cli.CountStderr("nasscout-cli: avahi-daemon is not running")) << Outputs(cli);
    cli.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);
}

} // namespace

namespace {

using nasscout::lan::UdpProbe;

// A device named like the finder's own host: had it been announced under that
// name, the finder's daemon would answer NAME.local with the device's address
// beside its own, and ssh or smb to the finder could reach the device's host.
// The daemon's name may differ in case; mDNS names do not.
struct OwnNameCase {
    const char* name;
    const char* daemonPrefix;
};

std::ostream& operator<<(std::ostream& out, const OwnNameCase& c) { return out << c.name; }

class DnsSdCliOwnName : public DnsSdCliLan, public ::testing::WithParamInterface<OwnNameCase> {};

TEST_P(DnsSdCliOwnName, ForgedDeviceNamedLikeTheFinderNeverTakesItsName)
{
    const LanEnv& lan = LanEnv::Get();
    const std::string own = std::string(GetParam().daemonPrefix) + lan.RunId();
    if (own != "finder-" + lan.RunId()) {
        finder.reset();
        finder.reset(new DaemonHost("", own));
        setenv("DBUS_SYSTEM_BUS_ADDRESS", finder->BusAddress().c_str(), 1);
    }
    const std::string ownFqdn = "finder-" + lan.RunId() + ".local";
    const std::string a = lan.Device(0).address;
    ASSERT_EQ(lan.Finder().address, ResolveHostName(*desktop, ownFqdn));

    Process cli = StartPublishing();
    SimDevice forged = kZorva;
    forged.host = "finder-" + lan.RunId();
    Process sim = StartDevice(0, forged);
    ASSERT_TRUE(WaitUntil([&] { return browser->BothAt(a); }, kAnnounce)) << Why(cli);
    for (const char* type : {"_smb._tcp", "_http._tcp"}) {
        const BrowseLine line = browser->At(type, a).at(0);
        // Renamed the daemon's way ("finder-17" becomes "finder-18").
        EXPECT_NE(0, strcasecmp(ownFqdn.c_str(), line.host.c_str())) << line.host << "\n" << Why(cli);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lan.Finder().address, ResolveHostName(*desktop, ownFqdn)) << Why(cli);
    cli.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);
}

INSTANTIATE_TEST_SUITE_P(Daemon, DnsSdCliOwnName,
                         ::testing::Values(OwnNameCase{"SameCase", "finder-"},
                                           OwnNameCase{"OtherCase", "FINDER-"}),
                         [](const ::testing::TestParamInfo<OwnNameCase>& p) { return p.param.name; });

// SIGTERM while avahi-daemon is stopped (SIGSTOP): it answers no call.
// Idle: nothing was asked of it meanwhile; InACall: a device left, so the
// client thread waits inside a call when the signal comes; BeforeStart: it
// was stopped before nasscout-cli connected.
enum class Stopped { Idle, InACall, BeforeStart };

struct StoppedCase {
    const char* name;
    Stopped when;
};

std::ostream& operator<<(std::ostream& out, const StoppedCase& c) { return out << c.name; }

class DnsSdCliStoppedDaemon : public DnsSdCliLan, public ::testing::WithParamInterface<StoppedCase> {};

TEST_P(DnsSdCliStoppedDaemon, SigtermReturns)
{
    const Stopped when = GetParam().when;
    const std::string a = LanEnv::Get().Device(0).address, b = LanEnv::Get().Device(1).address;
    if (when == Stopped::BeforeStart)
        finder->PauseAvahi();
    Process cli = StartPublishing();
    Process zorva = StartDevice(0, kZorva), nebro = StartDevice(1, kNebro);
    if (when == Stopped::BeforeStart) {
        ASSERT_TRUE(WaitForStdout(cli, "+\t" + kNebro.host + "\t")) << Outputs(cli);
    } else {
        ASSERT_TRUE(WaitUntil([&] { return browser->BothAt(a) && browser->BothAt(b); }, kAnnounce))
            << Why(cli);
        finder->PauseAvahi();
    }
    if (when == Stopped::InACall) {
        EXPECT_EQ(0, zorva.Stop()) << zorva.Stderr();
        ASSERT_TRUE(WaitForStdout(cli, "-\t" + kZorva.host + "\t")) << Why(cli);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const auto sent = std::chrono::steady_clock::now();
    cli.Signal(SIGTERM);
    const std::optional<int> status = cli.Wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    std::printf("sigterm with avahi-daemon stopped (%s): exited after %.3f s\n", GetParam().name, seconds);
    EXPECT_EQ(std::optional<int>(0), status) << Outputs(cli);
    if (when != Stopped::Idle) {
        EXPECT_EQ(1, cli.CountStderr("nasscout-cli: avahi-daemon does not answer; not waiting for it"))
            << Outputs(cli);
    }
    finder->ResumeAvahi();
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Daemon, DnsSdCliStoppedDaemon,
                         ::testing::Values(StoppedCase{"Idle", Stopped::Idle},
                                           StoppedCase{"InACall", Stopped::InACall},
                                           StoppedCase{"BeforeStart", Stopped::BeforeStart}),
                         [](const ::testing::TestParamInfo<StoppedCase>& p) { return p.param.name; });

// 1,500 services of another host, more than the daemon's 1,024 objects per
// client, then a device: it is published, and nothing is refused. The desktop
// looks with a cache big enough for them all (4,096 records by default, and
// each service takes three) and asks for the device's name alone.
TEST_F(DnsSdCliLan, FifteenHundredServicesOnTheLanThenADeviceIsPublished)
{
    const LanEnv& lan = LanEnv::Get();
    browser.reset();
    desktop.reset();
    desktop.reset(
        new DaemonHost(lan.Devices().back().ns, "desktop-" + lan.RunId(), {"cache-entries-max=16384"}));
    DaemonHost busy(lan.Device(1).ns, "busy-" + lan.RunId());
    Process flood = StartFlood(busy, 1500, "_smb._tcp");

    Process cli = StartPublishing();
    Process zorva = StartDevice(0, kZorva);
    const std::string a = lan.Device(0).address;
    EXPECT_TRUE(WaitUntil([&] { return ResolveHostName(*desktop, kZorva.host + ".local") == a; },
                          std::chrono::seconds(60)))
        << Outputs(cli) << flood.Stderr();
    EXPECT_EQ(0, cli.CountStderr("Too many objects")) << Outputs(cli);
    EXPECT_EQ(0, cli.CountStderr("cannot publish")) << Outputs(cli);
    cli.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);
    flood.Stop();
}

// Devices that come and go a thousand times a second (an alive notice and its
// goodbye each, from 20 addresses of one host): none is announced, so the
// finder's daemon stays quiet, counted by a socket on 5353 in another host.
// A device that comes during the flood and stays is announced meanwhile.
// UDP datagrams the finder's host handed to its sockets so far.
long UdpDelivered()
{
    const std::string snmp = nasscout::lan::RunIn("", {"cat", "/proc/net/snmp"}).output;
    // The second "Udp:" line holds the values; InDatagrams comes first.
    const std::size_t values = snmp.find("Udp:", snmp.find("Udp:") + 1);
    return values == std::string::npos ? -1 : std::atol(snmp.c_str() + values + 4);
}

TEST_F(DnsSdCliLan, FlappingFloodSendsFewMdnsPackets)
{
    const LanEnv& lan = LanEnv::Get();
    const std::string flapHost = lan.Device(0).ns, steady = lan.Device(1).address;
    std::vector<UdpProbe> senders;
    std::vector<std::string> addresses;
    for (int i = 0; i < 20; ++i) {
        addresses.push_back(lan.Address(100 + i));
        nasscout::lan::AddAddress(flapHost, addresses.back() + "/24");
        UdpProbe::Options o;
        o.address = addresses.back();
        senders.push_back(UdpProbe::In(flapHost, o));
    }
    UdpProbe::Options counterOptions;
    counterOptions.port = 5353;
    counterOptions.reuseAddress = true;
    UdpProbe counter = UdpProbe::In(lan.Device(1).ns, counterOptions);
    counter.JoinGroup("224.0.0.251");

    Process cli = StartPublishing();
    const auto floodFor = std::chrono::seconds(15);
    std::atomic<bool> done{false};
    std::atomic<int> fromFinder{0};
    std::thread count([&] {
        while (!done)
            if (auto d = counter.Receive(std::chrono::milliseconds(100)))
                if (d->fromAddress == lan.Finder().address)
                    ++fromFinder;
    });
    const long deliveredBefore = UdpDelivered();
    const auto start = std::chrono::steady_clock::now();
    long pairs = 0;
    std::thread flood([&] {
        for (auto tick = start; tick - start < floodFor; tick += std::chrono::milliseconds(10)) {
            for (int i = 0; i < 10; ++i, ++pairs) {
                const std::size_t at = pairs % senders.size();
                SimDevice d = kZorva;
                d.id = "flap-" + std::to_string(pairs);
                d.host = d.id;
                senders[at].SendTo("239.143.255.250", 1900, nasscout::sim::Notify(d, addresses[at], true));
                senders[at].SendTo("239.143.255.250", 1900, nasscout::sim::Notify(d, addresses[at], false));
            }
            std::this_thread::sleep_until(tick + std::chrono::milliseconds(10));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Process nebro = StartDevice(1, kNebro);
    const auto came = std::chrono::steady_clock::now();
    const bool published = WaitUntil([&] { return browser->BothAt(steady); }, kAnnounce);
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - came).count();
    flood.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done = true;
    count.join();
    // A device gone within its "added" hold never shows in the watch: the
    // flood is seen by what the finder's host took in.
    const long listed = UdpDelivered() - deliveredBefore;
    std::printf("flapping flood: %ld add/remove pairs in %.1f s, %ld datagrams taken in by the finder, %d "
                "mDNS packets from "
                "the finder (%.1f a second); the steady device seen far away %.1f s after it started\n",
                pairs, seconds, listed, fromFinder.load(), fromFinder / seconds, after);
    EXPECT_TRUE(published) << Why(cli);
    EXPECT_GT(listed, 1000) << "the flood did not reach the finder";
    EXPECT_LE(fromFinder / seconds, 50.0);
    EXPECT_TRUE(cli.Running());
    cli.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);
}

} // namespace
