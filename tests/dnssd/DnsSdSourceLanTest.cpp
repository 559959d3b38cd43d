// nasscout-cli listing the NAS that announce themselves over DNS-SD, in the
// simulated LAN: a Samba-like NAS whose real avahi-daemon (device host 2)
// announces its services from static service files, a simulated vendor
// device (device host 1), the finder's own daemon, and the desktop next door
// (the last host) browsing with avahi-browse.
#include "CliLan.h"
#include "DnsSdLan.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

using namespace dnssdlan;
using namespace clilan;
using nasscout::lan::LanEnv;
using nasscout::lan::Process;
using nasscout::test::WaitUntil;

namespace {

const std::chrono::seconds kAnnounce(20);
const std::chrono::seconds kListing(30);

// The services of a NAS that runs Samba, netatalk and an NFS server, with its
// model in _device-info.
const std::vector<std::pair<std::string, std::string>> kNasServices = {
    {"smb", ServiceXml("_smb._tcp", 445)},
    {"afp", ServiceXml("_afpovertcp._tcp", 548)},
    {"nfs", ServiceXml("_nfs._tcp", 2049, {"path=/export"})},
    {"http", ServiceXml("_http._tcp", 5000, {"path=/"})},
    {"device-info", ServiceXml("_device-info._tcp", 0, {"model=NAS-4000"})},
};

class DnsSdSourceLan : public DnsSdLanTest {
  protected:
    void SetUp() override
    {
        DnsSdLanTest::SetUp();
        const LanEnv& lan = LanEnv::Get();
        nasAddress = lan.Device(1).address;
        nasName = "nas-" + lan.RunId();
        nas.reset(new DaemonHost(lan.Device(1).ns, nasName));
        for (const auto& service : kNasServices)
            nas->PutServiceFile(service.first, service.second);
        nas->ReloadServices();
        ASSERT_TRUE(WaitUntil(
            [&] {
                return browser->At("_device-info._tcp", nasAddress).size() == 1 &&
                       browser->At("_nfs._tcp", nasAddress).size() == 1;
            },
            kAnnounce))
            << browser->Output();
    }

    // A one-shot listing; its status, and its standard output in listing.
    int List(const std::vector<std::string>& args, std::string& listing)
    {
        Process cli = StartCli(args);
        const std::optional<int> status = cli.Wait(kListing);
        listing = cli.Stdout();
        EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
        return status.value_or(-1);
    }

    std::unique_ptr<DaemonHost> nas;
    std::string nasAddress, nasName;
};

TEST_F(DnsSdSourceLan, NasListedOnceUnderAllAndNotByDefault)
{
    std::string listing;
    ASSERT_EQ(0, List({"--all", "--json", "-t", "4"}, listing)) << listing;
    const std::vector<nlohmann::json> rows = RowsAt(listing, nasAddress);
    ASSERT_EQ(1u, rows.size()) << listing;
    const nlohmann::json& row = rows[0];
    EXPECT_EQ(nlohmann::json{"dns-sd"}, row["sources"]) << listing;
    EXPECT_EQ(nasName, row["host"]);
    EXPECT_EQ(nasName + ".local", row["id"]);
    EXPECT_EQ("NAS-4000", row["product"]);
    EXPECT_EQ("SMB AFP NFS", row["extra"]);
    EXPECT_EQ(false, row["accepted"]);
    EXPECT_EQ("answer", row["kind"]);

    // Asked for by name, the same row; by default nothing of it.
    ASSERT_EQ(0, List({"--protocols", "dns-sd", "--json", "-t", "4"}, listing)) << listing;
    ASSERT_EQ(1u, RowsAt(listing, nasAddress).size()) << listing;
    EXPECT_EQ(row["sources"], RowsAt(listing, nasAddress)[0]["sources"]);
    EXPECT_EQ(1, List({"--json", "-t", "3"}, listing)) << listing;
    EXPECT_TRUE(RowsAt(listing, nasAddress).empty()) << listing;
    EXPECT_EQ(1, List({"--all", "--protocols", "vendor", "-t", "3"}, listing)) << listing;
    EXPECT_EQ(std::string::npos, listing.find(nasName)) << listing;

    // The table marks it by how it was found.
    ASSERT_EQ(0, List({"--all", "--no-legend", "-t", "4"}, listing)) << listing;
    EXPECT_NE(std::string::npos, listing.find(nasName + "  " + nasAddress)) << listing;
    EXPECT_NE(std::string::npos, listing.find("NAS-4000  (dns-sd)")) << listing;
}

// Withdrawing the service files: the row changes as services go, and goes
// with the last storage service, while the web page and model stay.
TEST_F(DnsSdSourceLan, WithdrawnServicesChangeThenRemoveTheRow)
{
    Process watch = StartCli({"--all", "--watch", "--json"});
    ASSERT_TRUE(WaitUntil([&] { return !LinesAt(watch, nasAddress).empty(); }, kAnnounce)) << Outputs(watch);
    EXPECT_EQ("added", LinesAt(watch, nasAddress)[0]["event"]) << Outputs(watch);

    nas->RemoveServiceFile("smb");
    nas->ReloadServices();
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<nlohmann::json> lines = LinesAt(watch, nasAddress);
            return lines.back()["event"] == "changed" && lines.back()["extra"] == "AFP NFS";
        },
        kAnnounce))
        << Outputs(watch);

    nas->RemoveServiceFile("afp");
    nas->RemoveServiceFile("nfs");
    nas->ReloadServices();
    ASSERT_TRUE(WaitUntil([&] { return LastEventAt(watch, nasAddress, "removed"); }, kAnnounce))
        << Outputs(watch);
    // _http and _device-info alone are no storage device.
    EXPECT_EQ(1u, browser->At("_device-info._tcp", nasAddress).size()) << browser->Output();

    // Back again with one service.
    nas->PutServiceFile("nfs", ServiceXml("_nfs._tcp", 2049));
    nas->ReloadServices();
    ASSERT_TRUE(WaitUntil([&] { return LastEventAt(watch, nasAddress, "added"); }, kAnnounce))
        << Outputs(watch);
    watch.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), watch.Wait()) << Outputs(watch);
    EXPECT_FALSE(HasSanitizerReport(watch.Stderr())) << watch.Stderr();
}

// A vendor device whose host also runs avahi-daemon with an SMB share: one
// row with the vendor texts and both sources.
TEST_F(DnsSdSourceLan, VendorDeviceAlsoAnnouncingSmbIsOneRow)
{
    const LanEnv& lan = LanEnv::Get();
    const std::string a = lan.Device(0).address;
    DaemonHost vendorHost(lan.Device(0).ns, "zorva-" + lan.RunId());
    vendorHost.PutServiceFile("smb", ServiceXml("_smb._tcp", 445));
    vendorHost.ReloadServices();
    Process zorva = StartDevice(0, kZorva);
    ASSERT_TRUE(WaitUntil([&] { return browser->At("_smb._tcp", a).size() == 1; }, kAnnounce))
        << browser->Output();

    std::string listing;
    ASSERT_EQ(0, List({"--all", "--json", "-t", "4"}, listing)) << listing;
    const std::vector<nlohmann::json> rows = RowsAt(listing, a);
    ASSERT_EQ(1u, rows.size()) << listing;
    EXPECT_EQ((nlohmann::json{"vendor", "dns-sd"}), rows[0]["sources"]) << listing;
    EXPECT_EQ(kZorva.host, rows[0]["host"]);
    EXPECT_EQ(kZorva.id, rows[0]["id"]);
    EXPECT_EQ(kZorva.product, rows[0]["product"]);
    EXPECT_EQ(true, rows[0]["accepted"]);
    // The NAS beside it is a row of its own.
    EXPECT_EQ(1u, RowsAt(listing, nasAddress).size()) << listing;

    // By default the same vendor row, its sources said too.
    ASSERT_EQ(0, List({"--json", "-t", "3"}, listing)) << listing;
    ASSERT_EQ(1u, RowsAt(listing, a).size()) << listing;
    EXPECT_EQ(nlohmann::json{"vendor"}, RowsAt(listing, a)[0]["sources"]) << listing;
}

// What --publish announces for vendor devices, from this host's daemon or
// from another finder's (on the desktop next door), never comes back as a
// row nor as a source of the vendor row.
struct PublishedCase {
    const char* name;
    bool here; // else the other finder publishes
};

std::ostream& operator<<(std::ostream& out, const PublishedCase& c) { return out << c.name; }

class DnsSdSourcePublished : public DnsSdSourceLan, public ::testing::WithParamInterface<PublishedCase> {};

TEST_P(DnsSdSourcePublished, NeverReturnsAsARow)
{
    const LanEnv& lan = LanEnv::Get();
    const std::string a = lan.Device(0).address;
    Process zorva = StartDevice(0, kZorva);
    std::vector<std::string> args{"--all", "--watch", "--json"};
    if (GetParam().here)
        args.push_back("--publish");
    Process watch = StartCli(args);
    Process otherFinder;
    if (!GetParam().here) {
        std::vector<std::string> other = desktop->Env();
        other.insert(other.end(), {NASSCOUT_CLI_PATH, "--watch", "--publish", "--no-remember"});
        otherFinder = nasscout::lan::Spawn(desktop->Ns(), other, "other-finder");
    }
    // The publication is on the LAN, and in the finder's daemon.
    FarBrowser finderView(*finder);
    ASSERT_TRUE(WaitUntil([&] { return browser->BothAt(a) && finderView.BothAt(a); }, kAnnounce))
        << finderView.Output() << Outputs(watch) << browser->Output();
    ASSERT_TRUE(WaitUntil([&] { return !LinesAt(watch, nasAddress).empty() && !LinesAt(watch, a).empty(); },
                          kAnnounce))
        << Outputs(watch);
    // The source has had what the finder's daemon lists: give it a moment more.
    watch.WaitForStderr("never said", std::chrono::seconds(2));
    watch.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), watch.Wait()) << Outputs(watch);

    for (const nlohmann::json& line : JsonLines(watch.Stdout())) {
        if (line["ip"] == nasAddress)
            continue;
        EXPECT_EQ(a, line["ip"]) << line.dump();
        EXPECT_EQ(nlohmann::json{"vendor"}, line["sources"]) << line.dump();
        EXPECT_EQ(kZorva.host, line["host"]) << line.dump();
    }
    EXPECT_FALSE(HasSanitizerReport(watch.Stderr())) << watch.Stderr();
    if (!GetParam().here) {
        otherFinder.Signal(SIGTERM);
        EXPECT_EQ(std::optional<int>(0), otherFinder.Wait()) << Outputs(otherFinder);
    }
}

INSTANTIATE_TEST_SUITE_P(Publisher, DnsSdSourcePublished,
                         ::testing::Values(PublishedCase{"ThisHost", true},
                                           PublishedCase{"AnotherFinder", false}),
                         [](const ::testing::TestParamInfo<PublishedCase>& p) { return p.param.name; });

// No daemon: one line, and the vendor devices are listed as ever.
TEST_F(DnsSdSourceLan, WithoutDaemonOneLineAndTheVendorDevicesStillListed)
{
    finder->KillAvahi();
    Process zorva = StartDevice(0, kZorva);
    Process cli = StartCli({"--all", "--json", "-t", "3"});
    ASSERT_EQ(std::optional<int>(0), cli.Wait(kListing)) << Outputs(cli);
    EXPECT_EQ(1u, RowsAt(cli.Stdout(), LanEnv::Get().Device(0).address).size()) << Outputs(cli);
    EXPECT_TRUE(RowsAt(cli.Stdout(), nasAddress).empty()) << Outputs(cli);
    EXPECT_EQ(
        1, cli.CountStderr("nasscout-cli: avahi-daemon is not running; DNS-SD devices are listed once it is"))
        << Outputs(cli);
}

// Without -t a listing that asks for DNS-SD ends by itself once avahi-daemon
// has listed all it knows for now and resolved it: the NAS is in it, and
// without a daemon it ends all the same.
struct EndCase {
    const char* name;
    std::vector<std::string> args;
    bool daemon;
    bool nasListed;
};

std::ostream& operator<<(std::ostream& out, const EndCase& c) { return out << c.name; }

class DnsSdSourceEnd : public DnsSdSourceLan, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DnsSdSourceEnd, EndsByItselfWithTheNas)
{
    const EndCase& c = GetParam();
    if (!c.daemon)
        finder->KillAvahi();
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    Process cli = StartCli(args);
    ASSERT_EQ(std::optional<int>(c.nasListed ? 0 : 1), cli.Wait(kListing)) << Outputs(cli);
    ASSERT_EQ(c.nasListed ? 1u : 0u, RowsAt(cli.Stdout(), nasAddress).size()) << Outputs(cli);
    if (c.nasListed) {
        EXPECT_EQ("NAS-4000", RowsAt(cli.Stdout(), nasAddress)[0]["product"]) << Outputs(cli);
    }
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Listing, DnsSdSourceEnd,
    ::testing::Values(EndCase{"All", {"--all"}, true, true},
                      EndCase{"DnsSdOnly", {"--protocols", "dns-sd"}, true, true},
                      EndCase{"DnsSdAndVendor", {"--protocols", "vendor,dns-sd"}, true, true},
                      EndCase{"DnsSdOnlyNoDaemon", {"--protocols", "dns-sd"}, false, false}),
    [](const ::testing::TestParamInfo<EndCase>& p) { return p.param.name; });

} // namespace
