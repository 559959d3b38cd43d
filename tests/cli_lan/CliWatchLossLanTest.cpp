// nasscout-cli on a lossy LAN and after devices vanish: watch mode drops a
// device that stopped answering, keeps one that answers through packet loss,
// a listing survives lost searches, and a stop signal right after a burst
// still prints every change. Loss comes from nftables in the finder's host.
#include "CliLan.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

using namespace nasscout::lan;
using namespace clilan;

namespace {

// An nftables table of this test in the finder's host, removed again at the end.
class FinderRules {
  public:
    explicit FinderRules(const std::string& chains)
    {
        const std::string path = LanEnv::Get().WorkDir() + "/loss.nft";
        std::ofstream(path) << "table inet nasscout_loss {\n" << chains << "}\n";
        RunResult result = RunIn("", {"nft", "-f", path});
        if (result.status != 0)
            throw std::runtime_error("nft: " + result.output);
    }
    ~FinderRules() { RunIn("", {"nft", "delete", "table", "inet", "nasscout_loss"}); }
    FinderRules(const FinderRules&) = delete;
    FinderRules& operator=(const FinderRules&) = delete;
};

std::string Added(const SimDevice& d, std::size_t host)
{
    return "+\t" + d.host + "\t" + LanEnv::Get().Device(host).address + "\t";
}

std::string Removed(const SimDevice& d, std::size_t host)
{
    return "-\t" + d.host + "\t" + LanEnv::Get().Device(host).address + "\t";
}

// Broadcast searches a device host has received: three for every search round.
int SearchesSeen(const Process& sim)
{
    return sim.CountStderr("recv 148 bytes from " + LanEnv::Get().Finder().address + ":67 on port 68");
}

// Device 0 is killed without a goodbye; device 1 keeps answering and counts
// the rounds that pass until device 0 leaves the output.
TEST(CliWatchGone, KilledDeviceLeavesWithinThreeRescans)
{
    Process cli = StartCli({"-w", "-r", "1"});
    Process gone = StartDevice(0, Speaking(kZorva, "broadcast+multicast"));
    Process steady = StartDevice(1, Speaking(kNebro, "broadcast+multicast"));
    ASSERT_TRUE(WaitForStdout(cli, Added(kZorva, 0))) << Outputs(cli);
    ASSERT_TRUE(WaitForStdout(cli, Added(kNebro, 1))) << Outputs(cli);

    gone.Signal(SIGKILL);
    gone.Wait();
    const int before = SearchesSeen(steady);
    ASSERT_TRUE(WaitForStdout(cli, Removed(kZorva, 0))) << Outputs(cli);
    const int rounds = (SearchesSeen(steady) - before + 2) / 3;
    std::printf("killed device left the output %d search round(s) after the kill\n", rounds);
    // Two silent rounds, removed as the third begins; by the time the output
    // is read the sends of that third round may have gone out, plus the rest
    // of the round the kill fell into.
    EXPECT_LE(rounds, 4);

    cli.Signal(SIGINT);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);
    const std::string out = cli.Stdout();
    EXPECT_EQ(std::string::npos, out.find(Removed(kNebro, 1))) << Outputs(cli);
    EXPECT_EQ(3u, Lines(out).size()) << Outputs(cli);
}

// 20% of the finder's datagrams lost at random in each direction for 60 s:
// never two search rounds in a row without any answer, so never a "-".
TEST(CliWatchLoss, SteadyDeviceStaysThroughRandomLoss)
{
    FinderRules loss(
        "  chain in { type filter hook input priority 0; meta l4proto udp numgen random mod 10 < 2 "
        "drop; }\n"
        "  chain out { type filter hook output priority 0; meta l4proto udp numgen random mod 10 < 2 "
        "drop; }\n");
    Process cli = StartCli({"-w", "-r", "2"});
    Process sim = StartDevice(0, Speaking(kZorva, "broadcast+multicast"));
    ASSERT_TRUE(WaitForStdout(cli, Added(kZorva, 0))) << Outputs(cli);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end && cli.Running()) {
        ASSERT_EQ(std::string::npos, cli.Stdout().find(Removed(kZorva, 0))) << Outputs(cli);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::printf("searches that reached the device in 60 s: %d\n", SearchesSeen(sim));
    cli.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);
    EXPECT_EQ(std::string::npos, cli.Stdout().find(Removed(kZorva, 0))) << Outputs(cli);
    EXPECT_EQ(1u, Lines(cli.Stdout()).size()) << Outputs(cli);
}

// The first two of every three multicast searches never leave the finder: a
// single search would miss this multicast-only device, the three-fold one not.
TEST(CliListLoss, TwoOfThreeSearchesLostStillFound)
{
    FinderRules loss("  chain out { type filter hook output priority 0; udp dport 1900 numgen inc mod 3 != 2 "
                     "drop; }\n");
    Process sim = StartDevice(0, Speaking(kZorva, "multicast"));
    Process cli = StartCli({"-j", "-t", "1.5", "--single-address"});
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);
    nlohmann::json list = nlohmann::json::parse(cli.Stdout());
    ASSERT_EQ(1u, list.size()) << Outputs(cli);
    EXPECT_EQ(kZorva.id, list[0]["id"]);
    EXPECT_EQ(1, SearchesFromFinder(sim)) << sim.Stderr();
}

// 50 answers in a burst to the group, then SIGINT at once: each of the 50
// changes is printed (one address: each answer renames its entry).
TEST(CliWatchStop, SigintRightAfterBurstPrintsEveryChange)
{
    const int kBurst = 50;
    Process cli = StartCli({"-w", "-r", "0"});
    // The finder is listening once its first search went out.
    Process first = StartDevice(0, Speaking(kZorva, "broadcast"));
    ASSERT_TRUE(WaitForStdout(cli, Added(kZorva, 0))) << Outputs(cli);
    first.Stop();

    const LanEnv& lan = LanEnv::Get();
    Process sender = Spawn(lan.Device(0).ns,
                           {lan.SimulatorPath(), "--raw-to", "239.143.255.250:1900", "--raw-burst",
                            std::to_string(kBurst), "--quiet", "--device", "id=burst,host=burstnas"},
                           "burst");
    ASSERT_EQ(0, sender.Wait().value_or(-1)) << sender.Stderr();
    cli.Signal(SIGINT);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);

    std::vector<std::string> lines = Lines(cli.Stdout());
    int renames = 0;
    for (const std::string& line : lines)
        renames += line.rfind("=\tburstnas-", 0) == 0 ? 1 : 0;
    EXPECT_EQ(kBurst, renames) << Outputs(cli);
}

} // namespace
