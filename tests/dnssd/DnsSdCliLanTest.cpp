// nasscout-cli --watch --publish in the simulated LAN: simulated devices in
// device hosts 1 and 2, avahi-daemon on a private bus in the finder, and the
// desktop next door (the last host) browsing with avahi-browse.
#include "CliLan.h"
#include "DnsSdLan.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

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
