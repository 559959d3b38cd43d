// nasscout-cli --watch in the simulated LAN: an alive notice adds a line, a
// goodbye removes it, a stop signal ends the watch with status 0, and --rescan
// searches again.
#include "CliLan.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>

using namespace nasscout::lan;
using namespace clilan;

namespace {

std::string TextLine(const char* sign, const SimDevice& d, bool otherMaker)
{
    return std::string(sign) + "\t" + d.host + "\t" + LanEnv::Get().Device(0).address + "\t" + d.product +
           (otherMaker ? "\t(other maker)" : "") + "\n";
}

struct WatchCase {
    const char* name;
    std::vector<std::string> args;
    SimDevice device;
    bool byebyeAfter; // the device says goodbye by itself; else the simulator is stopped
    int endSignal;
};

std::ostream& operator<<(std::ostream& out, const WatchCase& c) { return out << c.name; }

class CliWatchLan : public ::testing::TestWithParam<WatchCase> {};

TEST_P(CliWatchLan, FollowsAliveAndGoodbye)
{
    const WatchCase& c = GetParam();
    const bool json = std::find(c.args.begin(), c.args.end(), "-j") != c.args.end();
    const bool otherMaker = c.device.maker == kOtherMaker.maker;
    Process cli = StartWatching(c.args);

    // Notices only: the line can come from nothing but the alive notice.
    SimDevice device = Speaking(c.device, "notify");
    device.byebyeAfter = c.byebyeAfter ? 1 : 0;
    Process sim = StartDevice(0, device);
    const std::string added = json ? "\"event\":\"added\"" : TextLine("+", c.device, otherMaker);
    ASSERT_TRUE(WaitForStdout(cli, added)) << Outputs(cli) << sim.Stderr();

    if (!c.byebyeAfter) {
        EXPECT_EQ(0, sim.Stop()) << sim.Stderr();
    }
    const std::string removed = json ? "\"event\":\"removed\"" : TextLine("-", c.device, otherMaker);
    ASSERT_TRUE(WaitForStdout(cli, removed)) << Outputs(cli) << sim.Stderr();
    EXPECT_EQ(1, sim.CountStderr("notify-byebye id=" + c.device.id)) << sim.Stderr();

    cli.Signal(c.endSignal);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();

    // Nothing but the two lines, in this order.
    std::vector<std::string> lines = Lines(cli.Stdout());
    ASSERT_EQ(2u, lines.size()) << Outputs(cli);
    if (!json) {
        EXPECT_EQ(TextLine("+", c.device, otherMaker), lines[0] + "\n");
        EXPECT_EQ(TextLine("-", c.device, otherMaker), lines[1] + "\n");
        return;
    }
    const char* events[] = {"added", "removed"};
    for (int i = 0; i < 2; ++i) {
        nlohmann::json object;
        ASSERT_NO_THROW(object = nlohmann::json::parse(lines[i])) << lines[i];
        EXPECT_EQ(events[i], object["event"]);
        EXPECT_EQ(c.device.id, object["id"]);
        EXPECT_EQ(c.device.host, object["host"]);
        EXPECT_EQ(LanEnv::Get().Device(0).address, object["ip"]);
        EXPECT_EQ(2, object["type"]); // the alive notice's record, also in the removal
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliWatchLan,
    ::testing::Values(WatchCase{"SimulatorStoppedThenSigint", {"-w"}, kZorva, false, SIGINT},
                      WatchCase{"ByebyeAfterThenSigterm", {"--watch"}, kNebro, true, SIGTERM},
                      WatchCase{"JsonLowerCaseMaker", {"-w", "-j"}, kLowerZorva, false, SIGTERM},
                      WatchCase{"OtherMakerWithAll", {"-w", "-a"}, kOtherMaker, true, SIGINT}),
    [](const ::testing::TestParamInfo<WatchCase>& p) { return p.param.name; });

// Without --all another maker's notices change nothing on stdout.
TEST(CliWatchLanOther, OtherMakerIsNotFollowedWithoutAll)
{
    Process cli = StartWatching({"-w"});
    Process other = StartDevice(0, Speaking(kOtherMaker, "notify"));
    // The registry has seen the alive notice (its line names every maker).
    ASSERT_TRUE(cli.WaitForStderr("NewDeviceInfo.factory = ACMESTOR")) << Outputs(cli) << other.Stderr();
    EXPECT_EQ(0, other.Stop());
    cli.Signal(SIGINT);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);
    EXPECT_EQ("", cli.Stdout());
}

// A device that started after the first search and sends no notices is found
// only by a later search; each rescan reaches it.
TEST(CliWatchLanRescan, RescanFindsADeviceThatCameLate)
{
    Process cli = StartWatching({"-w", "-r", "0.3"});
    Process sim = StartDevice(0, Speaking(kZorva, "broadcast"));
    const std::string request = "recv 148 bytes from " + LanEnv::Get().Finder().address + ":67 on port 68";
    ASSERT_TRUE(WaitForStderrCount(sim, request, 3)) << sim.Stderr();
    ASSERT_TRUE(WaitForStdout(cli, "+\t" + kZorva.host + "\t")) << Outputs(cli);
    cli.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);
    // The same answer again and again is no change.
    EXPECT_EQ(1u, Lines(cli.Stdout()).size()) << Outputs(cli);
}

} // namespace
