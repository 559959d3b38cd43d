// nasscout-cli --watch and minissdpd in the same host, started in either
// order: both keep port 1900. The watch follows a device through its group
// notices alone (no rescans), and minissdpd still answers searches for the
// services registered with it.
#include "CliLan.h"
#include "InteropLan.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace nasscout::lan;
using namespace clilan;
using namespace interop;

namespace {

const char kServiceType[] = "urn:schemas-upnp-org:device:InteropMediaServer:1";
const char kServiceUsn[] = "uuid:minissdpd-0001::urn:schemas-upnp-org:device:InteropMediaServer:1";

struct OrderCase {
    const char* name;
    bool minissdpdFirst;
};

std::ostream& operator<<(std::ostream& out, const OrderCase& c) { return out << c.name; }

class MinissdpdBesideFinder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(MinissdpdBesideFinder, BothKeepTheirTraffic)
{
    const OrderCase& c = GetParam();
    const LanEnv& lan = LanEnv::Get();
    Process minissdpd, cli;
    auto startMinissdpd = [&] {
        minissdpd = StartMinissdpd();
        return MinissdpdServes(minissdpd);
    };
    // With -r 0 nothing but group notices can add or remove a device.
    const std::vector<std::string> watch{"--watch", "-r", "0"};
    if (c.minissdpdFirst) {
        ASSERT_TRUE(startMinissdpd()) << minissdpd.Stderr();
        cli = StartWatching(watch);
        ASSERT_FALSE(HasFailure());
    } else {
        cli = StartWatching(watch);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(startMinissdpd()) << minissdpd.Stderr();
    }
    EXPECT_EQ(0, minissdpd.CountStderr("Address already in use")) << minissdpd.Stderr();

    Process sim = StartDevice(0, Speaking(kZorva, "notify"));
    const std::string line = "\t" + kZorva.host + "\t" + lan.Device(0).address + "\t" + kZorva.product;
    EXPECT_TRUE(WaitForStdout(cli, "+" + line)) << Outputs(cli) << sim.Stderr();
    EXPECT_EQ(0, sim.Stop()) << sim.Stderr();
    EXPECT_TRUE(WaitForStdout(cli, "-" + line)) << Outputs(cli) << sim.Stderr();

    // minissdpd answers a search from another host for what it was given.
    RegisterWithMinissdpd(kServiceType, kServiceUsn, "Linux/6 UPnP/1.0 interop/1",
                          "http://" + lan.Finder().address + ":8200/rootDesc.xml");
    ASSERT_TRUE(minissdpd.WaitForStderr("usn='" + std::string(kServiceUsn) + "'", Millis(15000)))
        << minissdpd.Stderr();
    Discovery discovery = Discover(lan.Device(1).ns, kServiceType);
    EXPECT_EQ(0, discovery.status) << discovery.output;
    EXPECT_NE(std::string::npos, discovery.output.find(kServiceUsn))
        << discovery.output << minissdpd.Stderr();

    EXPECT_TRUE(minissdpd.Running()) << minissdpd.Stderr();
    EXPECT_TRUE(cli.Running()) << Outputs(cli);
    cli.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
    minissdpd.Stop();
}

INSTANTIATE_TEST_SUITE_P(Minissdpd, MinissdpdBesideFinder,
                         ::testing::Values(OrderCase{"MinissdpdFirst", true},
                                           OrderCase{"FinderFirst", false}),
                         [](const ::testing::TestParamInfo<OrderCase>& p) { return p.param.name; });

} // namespace
