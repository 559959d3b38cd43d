// Before it searches, nasscout-cli says on stderr what keeps a protocol from
// working, one line each, and still searches with whatever works.
#include "CliLan.h"
#include "UdpProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace nasscout::lan;
using namespace clilan;

namespace {

struct PreflightCase {
    const char* name;
    // What the finder lacks while the front end runs.
    enum Fault { Port67Held, Port1900Held, NoRoute, OrdinaryUser } fault;
    std::vector<std::string> lineStarts; // the stderr lines it must give, in order
    // A device still found, or null. Without a route the per-address workers
    // still reach the link: a socket bound to an address sends to the group
    // through that address's interface.
    const char* listedHost;
};

std::ostream& operator<<(std::ostream& out, const PreflightCase& c) { return out << c.name; }

std::vector<std::string> PreflightLines(const std::string& err)
{
    std::vector<std::string> lines;
    for (const std::string& line : Lines(err))
        if (line.rfind("nasscout-cli: ", 0) == 0)
            lines.push_back(line);
    return lines;
}

class CliPreflightLan : public ::testing::TestWithParam<PreflightCase> {};

TEST_P(CliPreflightLan, SaysWhatIsMissingAndStillSearches)
{
    const PreflightCase& c = GetParam();
    // One device per protocol, so that either one can show the search went on.
    Process broadcastOnly = StartDevice(0, Speaking(kZorva, "broadcast"));
    Process multicastOnly = StartDevice(1, Speaking(kNebro, "multicast"));

    std::unique_ptr<UdpProbe> holder;
    std::vector<std::string> args{"-q", "--json", "-t", "3"};
    bool ordinaryUser = false;
    switch (c.fault) {
    case PreflightCase::Port67Held:
        holder = std::make_unique<UdpProbe>(UdpProbe::Options{67, "0.0.0.0", false, false});
        break;
    case PreflightCase::Port1900Held:
        holder = std::make_unique<UdpProbe>(UdpProbe::Options{1900, "0.0.0.0", false, false});
        break;
    case PreflightCase::NoRoute:
        ASSERT_EQ(0, std::system("ip route del default"));
        break;
    case PreflightCase::OrdinaryUser:
        ordinaryUser = true;
        break;
    }
    Process cli;
    if (!ordinaryUser) {
        cli = StartCli(args);
    } else {
        // The test kit's user switch also hands its sanitizer readable suppressions.
        std::vector<std::string> argv{NASSCOUT_CLI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        nasscout::test::ProcessOptions asUser;
        asUser.user = 65534;
        cli = nasscout::test::StartProcess(argv, asUser);
    }
    std::optional<int> status = cli.Wait(Millis(30000));
    ASSERT_TRUE(status) << Outputs(cli);
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();

    std::vector<std::string> lines = PreflightLines(cli.Stderr());
    ASSERT_EQ(c.lineStarts.size(), lines.size()) << cli.Stderr();
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(0u, lines[i].find(c.lineStarts[i])) << lines[i];
    if (c.listedHost != nullptr) {
        EXPECT_EQ(0, *status) << Outputs(cli);
        EXPECT_NE(std::string::npos, cli.Stdout().find(std::string("\"host\":\"") + c.listedHost + "\""))
            << Outputs(cli);
    } else {
        EXPECT_EQ(1, *status) << Outputs(cli);
    }
}

const std::string kNoBroadcastRoute =
    "nasscout-cli: No network route for 255.255.255.255: broadcast discovery";
const std::string kNoMulticastRoute =
    "nasscout-cli: No network route for 239.143.255.250: multicast discovery";

INSTANTIATE_TEST_SUITE_P(
    Faults, CliPreflightLan,
    ::testing::Values(PreflightCase{"Port67Held",
                                    PreflightCase::Port67Held,
                                    {"nasscout-cli: UDP port 67 is in use by "},
                                    "nebro-office"},
                      PreflightCase{"Port1900Held",
                                    PreflightCase::Port1900Held,
                                    {"nasscout-cli: UDP port 1900 is in use by "},
                                    "zorva-home"},
                      PreflightCase{"NoRoute",
                                    PreflightCase::NoRoute,
                                    {kNoBroadcastRoute, kNoMulticastRoute},
                                    "nebro-office"},
                      PreflightCase{"OrdinaryUser",
                                    PreflightCase::OrdinaryUser,
                                    {"nasscout-cli: UDP port 67 refused (Permission denied)"},
                                    "nebro-office"}),
    [](const ::testing::TestParamInfo<PreflightCase>& p) { return std::string(p.param.name); });

} // namespace
