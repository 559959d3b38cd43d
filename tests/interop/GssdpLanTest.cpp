// nasscout-cli against a NAS played by gssdp, the GNOME SSDP stack, which
// writes its header names in mixed case (Server:, Location:) and keeps to the
// standard SSDP group: the finder's searches reach it only when sent straight
// to its address, on the link or behind the router. And gssdp-discover, which
// binds port 1900 on the host's own address, runs beside the finder.
#include "CliLan.h"
#include "InteropLan.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>

using namespace nasscout::lan;
using namespace clilan;
using namespace interop;

namespace {

const char kRootUsn[] = "uuid:gssdp-0001::upnp:rootdevice";

struct ListCase {
    const char* name;
    bool far;               // the responder behind the router
    bool locationElsewhere; // LOCATION names another host of the link
};

std::ostream& operator<<(std::ostream& out, const ListCase& c) { return out << c.name; }

class GssdpListLan : public ::testing::TestWithParam<ListCase> {};

TEST_P(GssdpListLan, ListedWithTheFieldsOfItsServerHeader)
{
    const ListCase& c = GetParam();
    const LanEnv& lan = LanEnv::Get();
    const Host& host = c.far ? lan.FarDevice(0) : lan.Device(0);
    std::vector<std::string> options;
    if (c.locationElsewhere)
        options = {"--location", "http://" + lan.Address(99) + ":5000/description.xml"};
    Process responder = StartGssdpResponder(host.ns, options);

    // gssdp answers after a random part of MX (3 s): listen well past it.
    Process cli = StartCli({"--json", "--timeout", "8", "--target", host.address});
    std::optional<int> status = cli.Wait(Millis(60000));
    ASSERT_TRUE(status) << Outputs(cli);
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
    EXPECT_EQ(0, *status) << Outputs(cli) << responder.Stderr();

    nlohmann::json listed;
    ASSERT_NO_THROW(listed = nlohmann::json::parse(cli.Stdout())) << Outputs(cli);
    const nlohmann::json* found = nullptr;
    for (const nlohmann::json& device : listed)
        if (device.value("id", "") == kGssdpId)
            found = &device;
    ASSERT_NE(nullptr, found) << Outputs(cli) << responder.Stderr();
    // Always the sender's address, whatever LOCATION says.
    EXPECT_EQ(host.address, (*found)["ip"]) << found->dump();
    EXPECT_EQ("ZORVA", (*found)["factory"]) << found->dump();
    EXPECT_EQ("gnas", (*found)["host"]) << found->dump();
    EXPECT_EQ("NS-9", (*found)["product"]) << found->dump();
    EXPECT_EQ("4-bay", (*found)["extra"]) << found->dump();
    EXPECT_EQ("1.0", (*found)["serverVersion"]) << found->dump();
    EXPECT_EQ("answer", (*found)["kind"]) << found->dump();
}

INSTANTIATE_TEST_SUITE_P(Gssdp, GssdpListLan,
                         ::testing::Values(ListCase{"OnTheLink", false, false},
                                           ListCase{"BehindTheRouter", true, false},
                                           ListCase{"LocationNamingAnotherHost", false, true}),
                         [](const ::testing::TestParamInfo<ListCase>& p) { return p.param.name; });

// gssdp-discover binds 1900 on the finder's own address and on the standard
// group; neither may collide with the sockets of a finder already running.
TEST(GssdpDiscoverBesideFinder, BindsAndFindsTheResponderWhileTheWatchRuns)
{
    const LanEnv& lan = LanEnv::Get();
    Process responder = StartGssdpResponder(lan.Device(0).ns);
    Process cli = StartWatching({"--watch", "-r", "0", "--target", lan.Device(0).address});
    ASSERT_FALSE(HasFailure());

    Discovery discovery = Discover("", "upnp:rootdevice");
    EXPECT_EQ(0, discovery.status) << discovery.output;
    EXPECT_EQ(std::string::npos, discovery.output.find("Failed")) << discovery.output;
    EXPECT_NE(std::string::npos, discovery.output.find(kRootUsn)) << discovery.output << responder.Stderr();

    // The watch kept its sockets: the responder's answer to its search is listed.
    EXPECT_TRUE(WaitForStdout(cli, "+\tgnas\t" + lan.Device(0).address + "\tNS-9")) << Outputs(cli);
    EXPECT_TRUE(cli.Running()) << Outputs(cli);
    cli.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
}

} // namespace
