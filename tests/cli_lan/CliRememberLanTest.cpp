// What a forged burst leaves in the remembered devices: hosts on the LAN and
// behind the router send answers from many far addresses and notices from
// others while nasscout-cli lists once. Only addresses that answered are
// remembered, at most 16 new far ones in the run, and the far NAS found in an
// earlier run stays although it is out of reach meanwhile. And what stands in
// the file's place: what is not read, what is left alone, what is said once.
#include "CliLan.h"
#include "SimWire.h"
#include "UdpProbe.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace nasscout::lan;
using namespace clilan;

namespace {

const Millis kRunLimit(60000);
constexpr int kForgedAnswers = 40;
constexpr int kForgedNotices = 20;
constexpr std::size_t kNewFarPerRun = 16;
// The finder's per-address socket, which takes unicast messages of both kinds.
constexpr uint16_t kFinderAddressPort = 1530;

std::string StatePath() { return std::string(std::getenv("XDG_STATE_HOME")) + "/nasscout/devices.json"; }

std::string StateText()
{
    std::ifstream in(StatePath());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> Remembered()
{
    const nlohmann::json document = nlohmann::json::parse(StateText());
    std::set<std::string> addresses;
    for (const nlohmann::json& entry : document["devices"])
        addresses.insert(entry["address"].get<std::string>());
    return addresses;
}

std::set<std::string> Listed(const Process& cli)
{
    std::set<std::string> addresses;
    for (const nlohmann::json& device : nlohmann::json::parse(cli.Stdout()))
        addresses.insert(device["ip"].get<std::string>());
    return addresses;
}

std::string FarExtra(int i) { return LanEnv::Get().FarSubnet() + "." + std::to_string(100 + i); }

SimDevice Forged(const std::string& id)
{
    SimDevice device = kZorva;
    device.id = id;
    device.host = id;
    return device;
}

TEST(CliRememberLan, ForgedBurstAddsAtMostTheCapAndNoticesNothing)
{
    const LanEnv& lan = LanEnv::Get();
    ASSERT_TRUE(lan.HasFarLink());
    const std::string finder = lan.Finder().address;
    const std::string realFar = lan.FarDevice(0).address;
    const std::string attacker = lan.FarDevice(1).ns;

    // An earlier run found the real far NAS.
    {
        Process nas =
            SpawnSimulator(lan.FarDevice(0).ns,
                           {"--no-delay", "--device", nasscout::sim::FormatDeviceOption(kNebro)}, "far-nas");
        Process first = StartCli({"--json", "--timeout", "2", "--target", realFar}, "first");
        ASSERT_EQ(0, first.Wait(kRunLimit).value_or(-1)) << Outputs(first);
        ASSERT_EQ(std::set<std::string>{realFar}, Remembered()) << Outputs(first) << StateText();
        nas.Stop();
    }

    for (int i = 0; i < kForgedAnswers + kForgedNotices; ++i)
        AddAddress(attacker, FarExtra(i) + "/24");
    Process cli = StartWatching({"--json", "--timeout", "4"});
    // Answers, every one from an address of its own behind the router.
    for (int i = 0; i < kForgedAnswers; ++i) {
        UdpProbe forger = UdpProbe::In(attacker, UdpProbe::Options{0, FarExtra(i)});
        const nasscout::sim::BroadcastPacket reply =
            nasscout::sim::BroadcastReply(Forged("answer-" + std::to_string(i)));
        for (int copy = 0; copy < 2; ++copy)
            forger.SendTo(finder, 67, reply.data(), reply.size());
    }
    // Alive notices from as many others, straight to the finder's own port.
    for (int i = kForgedAnswers; i < kForgedAnswers + kForgedNotices; ++i) {
        UdpProbe forger = UdpProbe::In(attacker, UdpProbe::Options{0, FarExtra(i)});
        const std::string notice =
            nasscout::sim::Notify(Forged("notice-" + std::to_string(i)), FarExtra(i), true);
        for (int copy = 0; copy < 2; ++copy)
            forger.SendTo(finder, kFinderAddressPort, notice);
    }
    // And a burst of notices of 500 devices on the finder's own link.
    const RunResult local = RunIn(lan.Device(0).ns, {lan.SimulatorPath(), "--raw-to", "239.143.255.250:1900",
                                                     "--raw-burst", "500", "--raw-burst-kind", "alive",
                                                     "--quiet", "--device", "id=near,host=near"});
    EXPECT_EQ(0, local.status) << local.output;

    ASSERT_EQ(0, cli.Wait(kRunLimit).value_or(-1)) << Outputs(cli);
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
    const std::set<std::string> listed = Listed(cli);
    const std::set<std::string> remembered = Remembered();

    std::size_t answersListed = 0, answersKept = 0;
    for (int i = 0; i < kForgedAnswers; ++i) {
        answersListed += listed.count(FarExtra(i));
        answersKept += remembered.count(FarExtra(i));
    }
    EXPECT_EQ(std::size_t(kForgedAnswers), answersListed) << Outputs(cli);
    EXPECT_EQ(kNewFarPerRun, answersKept);
    for (int i = kForgedAnswers; i < kForgedAnswers + kForgedNotices; ++i) {
        EXPECT_EQ(1u, listed.count(FarExtra(i))) << FarExtra(i) << " never reached the list";
        EXPECT_EQ(0u, remembered.count(FarExtra(i))) << FarExtra(i) << " remembered from a notice";
    }
    EXPECT_EQ(1u, listed.count(lan.Device(0).address));
    EXPECT_EQ(0u, remembered.count(lan.Device(0).address)) << "remembered from notices alone";
    EXPECT_EQ(1u, remembered.count(realFar)) << "the far NAS out of reach was pushed out";
    EXPECT_EQ(kNewFarPerRun + 1, remembered.size());
}

struct PlaceCase {
    const char* name;
    const char* line; // the one stderr line
    bool setAside;
    void (*make)(const std::string& path);
};
std::ostream& operator<<(std::ostream& out, const PlaceCase& c) { return out << c.name; }

class CliStatePlace : public ::testing::TestWithParam<PlaceCase> {};

// Each returns promptly: the kit's limit for a run is the assertion.
TEST_P(CliStatePlace, RefusedOrLeftAloneWithOneLine)
{
    const std::string path = StatePath();
    ASSERT_EQ(0, std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()));
    GetParam().make(path);
    Process device = StartDevice(0, kZorva);
    Process cli = StartCli({"--json", "--timeout", "1"});
    ASSERT_EQ(0, cli.Wait(kRunLimit).value_or(-1)) << Outputs(cli);
    const std::vector<std::string> lines = Lines(cli.Stderr());
    ASSERT_EQ(1u, lines.size()) << cli.Stderr();
    EXPECT_NE(std::string::npos, lines[0].find(GetParam().line)) << lines[0];
    struct stat info;
    if (GetParam().setAside) {
        EXPECT_EQ(0, lstat((path + ".bad").c_str(), &info));
        EXPECT_EQ(std::set<std::string>{LanEnv::Get().Device(0).address}, Remembered());
    } else {
        ASSERT_EQ(0, lstat(path.c_str(), &info));
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_NE(0, lstat((path + ".bad").c_str(), &info));
    }
}

void MakeLarge(const std::string& path) { std::ofstream(path) << std::string(5 * 1024 * 1024, ' '); }
void MakeDeep(const std::string& path) { std::ofstream(path) << std::string(100000, '['); }
void MakeFifo(const std::string& path) { ASSERT_EQ(0, mkfifo(path.c_str(), 0600)); }
void MakeDirectory(const std::string& path) { ASSERT_EQ(0, mkdir(path.c_str(), 0700)); }

const PlaceCase kPlaces[] = {
    {"FiveMegabytes", "(larger than 4 MB); set aside as", true, MakeLarge},
    {"NestedHundredThousandDeep", "(nested deeper than 16); set aside as", true, MakeDeep},
    {"Fifo", "(not a regular file); set aside as", true, MakeFifo},
    {"Directory", "is a directory: left alone, and devices are not remembered while it is there", false,
     MakeDirectory},
};
INSTANTIATE_TEST_SUITE_P(Remember, CliStatePlace, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<PlaceCase>& p) { return p.param.name; });

// As root a read-only folder can still be written: a file where the folder
// should be fails every write the same way.
TEST(CliRememberWatch, FailingWriteIsSaidOnce)
{
    const LanEnv& lan = LanEnv::Get();
    const std::string folder = std::string(std::getenv("XDG_STATE_HOME")) + "/nasscout";
    ASSERT_EQ(0, std::system(("mkdir -p '" + std::string(std::getenv("XDG_STATE_HOME")) + "'").c_str()));
    std::ofstream(folder) << "a file where the folder should be";
    Process cli = StartWatching({"--watch", "--rescan", "1"});
    // Another device at the address every 2.5 s: a change, so a write, each time.
    for (int round = 0; round < 4; ++round) {
        const RunResult sent =
            RunIn(lan.Device(0).ns,
                  {lan.SimulatorPath(), "--raw-to",
                   lan.Finder().address + ":" + std::to_string(kFinderAddressPort), "--raw-burst", "1",
                   "--device", "id=round" + std::to_string(round) + ",host=round" + std::to_string(round)});
        ASSERT_EQ(0, sent.status) << sent.output;
        ASSERT_TRUE(WaitForStdout(cli, "round" + std::to_string(round) + "-1")) << Outputs(cli);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    }
    EXPECT_EQ(0, cli.Stop());
    EXPECT_EQ(1, cli.CountStderr("cannot create " + folder)) << cli.Stderr();
}

} // namespace
