// nasscout-cli beyond the local link: a NAS behind the simulated LAN's router
// is found only through --target (address, name or range), is remembered and
// found again by a later plain run, and the remembered list can be shown and
// pruned. Every case runs in a LAN of its own, so its state folder is fresh.
#include "CliLan.h"
#include "TestSupport.h"
#include "UdpProbe.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

using namespace nasscout::lan;
using namespace clilan;

namespace {

const Millis kRunLimit(60000);

std::string StatePath() { return std::string(std::getenv("XDG_STATE_HOME")) + "/nasscout/devices.json"; }

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CliResult {
    int status = -1;
    std::string out, err;
};

CliResult RunCli(const std::vector<std::string>& args)
{
    Process cli = StartCli(args);
    std::optional<int> status = cli.Wait(kRunLimit);
    EXPECT_TRUE(status) << Outputs(cli);
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
    return CliResult{status.value_or(-1), cli.Stdout(), cli.Stderr()};
}

// The addresses of a --json listing.
std::vector<std::string> Listed(const CliResult& run)
{
    std::vector<std::string> addresses;
    if (run.out.empty())
        return addresses;
    for (const nlohmann::json& device : nlohmann::json::parse(run.out))
        addresses.push_back(device["ip"]);
    return addresses;
}

bool Has(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A ZORVA device in the first near host and a NEBRO5 device behind the router.
class CliTargetLan : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const LanEnv& lan = LanEnv::Get();
        ASSERT_TRUE(lan.HasFarLink());
        m_Near = StartDevice(0, kZorva);
        m_Far =
            SpawnSimulator(lan.FarDevice(0).ns,
                           {"--no-delay", "--device", nasscout::sim::FormatDeviceOption(kNebro)}, "sim-far");
        m_NearAddress = lan.Device(0).address;
        m_FarAddress = lan.FarDevice(0).address;
    }

    CliResult Search(std::vector<std::string> more = {})
    {
        std::vector<std::string> args{"--json", "--timeout", "2"};
        args.insert(args.end(), more.begin(), more.end());
        return RunCli(args);
    }

    Process m_Near, m_Far;
    std::string m_NearAddress, m_FarAddress;
};

TEST_F(CliTargetLan, WithoutTargetsOnlyTheNearDeviceIsFound)
{
    CliResult run = Search();
    EXPECT_EQ(0, run.status) << run.err;
    std::vector<std::string> listed = Listed(run);
    EXPECT_TRUE(Has(listed, m_NearAddress)) << run.out;
    EXPECT_FALSE(Has(listed, m_FarAddress)) << run.out;
}

struct TargetCase {
    const char* name;
    std::string (*text)(const LanEnv&);
};
std::ostream& operator<<(std::ostream& out, const TargetCase& c) { return out << c.name; }

class CliTargetKinds : public CliTargetLan, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(CliTargetKinds, TargetFindsTheFarDevice)
{
    const LanEnv& lan = LanEnv::Get();
    WriteHostsFile(ReadFile(lan.HostsFile()) + lan.FarDevice(0).address + "\tfar-nas\n");
    CliResult run = Search({"--target", GetParam().text(lan)});
    EXPECT_EQ(0, run.status) << run.err;
    std::vector<std::string> listed = Listed(run);
    EXPECT_TRUE(Has(listed, m_FarAddress)) << run.out << run.err << m_Far.Stderr();
    EXPECT_TRUE(Has(listed, m_NearAddress)) << run.out; // the link is still searched
    // Both protocols reached it: the request on 68 and the M-SEARCH on 1900.
    EXPECT_GE(m_Far.CountStderr("on port 68"), 1) << m_Far.Stderr();
    EXPECT_GE(m_Far.CountStderr("search-answer"), 1) << m_Far.Stderr();
}

const TargetCase kTargets[] = {
    {"Address", [](const LanEnv& lan) { return lan.FarDevice(0).address; }},
    {"HostName", [](const LanEnv&) { return std::string("far-nas"); }},
    {"Range", [](const LanEnv& lan) { return lan.FarSubnet() + ".0/28"; }},
};
INSTANTIATE_TEST_SUITE_P(CliLan, CliTargetKinds, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<TargetCase>& p) { return p.param.name; });

TEST_F(CliTargetLan, FoundOnceFoundAgainByAPlainRunButNotWithNoRemember)
{
    // Not remembered when asked not to.
    CliResult forgetful = Search({"--target", m_FarAddress, "--no-remember"});
    EXPECT_TRUE(Has(Listed(forgetful), m_FarAddress)) << forgetful.out;
    EXPECT_FALSE(Exists(StatePath()));

    CliResult first = Search({"--target", m_FarAddress});
    EXPECT_TRUE(Has(Listed(first), m_FarAddress)) << first.out;
    ASSERT_TRUE(Exists(StatePath()));

    CliResult plain = Search();
    EXPECT_TRUE(Has(Listed(plain), m_FarAddress)) << plain.out << plain.err;
    EXPECT_GE(m_Far.CountStderr("on port 68"), 2) << m_Far.Stderr();

    CliResult without = Search({"--no-remember"});
    EXPECT_FALSE(Has(Listed(without), m_FarAddress)) << without.out;
    EXPECT_TRUE(Has(Listed(without), m_NearAddress)) << without.out;
}

TEST_F(CliTargetLan, NearDevicesAreRememberedButSearchedOnlyByTheLink)
{
    CliResult first = Search();
    ASSERT_TRUE(Has(Listed(first), m_NearAddress));
    const int requests = m_Near.CountStderr("recv 148 bytes");
    CliResult plain = Search();
    ASSERT_TRUE(Has(Listed(plain), m_NearAddress));
    // One more search (its broadcast request sent three times), no unicast one
    // besides: the near device is on a local link.
    EXPECT_EQ(requests + 3, m_Near.CountStderr("recv 148 bytes")) << m_Near.Stderr();
}

TEST_F(CliTargetLan, DamagedStateFileIsSetAsideWithOneLine)
{
    const std::string path = StatePath();
    ASSERT_EQ(0, std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()));
    std::ofstream(path) << "{\"devices\": [ {\"address\": ";

    CliResult run = Search({"--quiet"});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_TRUE(Has(Listed(run), m_NearAddress));
    std::vector<std::string> lines = Lines(run.err);
    EXPECT_EQ(1,
              std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("set aside as") != std::string::npos; }))
        << run.err;
    EXPECT_EQ(1u, lines.size()) << run.err;
    EXPECT_EQ("{\"devices\": [ {\"address\": ", ReadFile(path + ".bad"));
    // The run wrote a sound file in its place.
    nlohmann::json document = nlohmann::json::parse(ReadFile(path));
    EXPECT_EQ(m_NearAddress, document["devices"][0]["address"]);
}

TEST_F(CliTargetLan, KnownListsAndForgetRemoves)
{
    CliResult search = Search({"--target", m_FarAddress});
    ASSERT_TRUE(Has(Listed(search), m_FarAddress)) << search.out;

    CliResult table = RunCli({"--known"});
    EXPECT_EQ(0, table.status) << table.err;
    std::vector<std::string> rows = Lines(table.out);
    ASSERT_EQ(3u, rows.size()) << table.out;
    EXPECT_EQ(0u, rows[0].find("Host name")) << table.out;
    EXPECT_NE(std::string::npos, rows[0].find("Last seen")) << table.out;
    EXPECT_NE(std::string::npos, table.out.find(kNebro.host)) << table.out;
    EXPECT_NE(std::string::npos, table.out.find(kZorva.host)) << table.out;

    CliResult json = RunCli({"--known", "--json"});
    EXPECT_EQ(0, json.status);
    std::vector<std::string> known = Listed(json);
    EXPECT_TRUE(Has(known, m_FarAddress) && Has(known, m_NearAddress)) << json.out;
    for (const nlohmann::json& device : nlohmann::json::parse(json.out))
        EXPECT_EQ('Z', device["last_seen"].get<std::string>().back()) << json.out;

    EXPECT_EQ(0, RunCli({"--forget", m_FarAddress}).status);
    known = Listed(RunCli({"--known", "--json"}));
    EXPECT_FALSE(Has(known, m_FarAddress));
    EXPECT_TRUE(Has(known, m_NearAddress));
    CliResult again = RunCli({"--forget", m_FarAddress});
    EXPECT_EQ(1, again.status);
    EXPECT_NE(std::string::npos, again.err.find(m_FarAddress + " is not remembered")) << again.err;

    // Forgotten: a plain run does not reach it any more.
    CliResult plain = Search();
    EXPECT_FALSE(Has(Listed(plain), m_FarAddress)) << plain.out;

    EXPECT_EQ(0, RunCli({"--forget", "all"}).status);
    CliResult empty = RunCli({"--known"});
    EXPECT_EQ(1, empty.status);
    EXPECT_EQ("", empty.out);
    EXPECT_NE(std::string::npos, empty.err.find("No remembered devices.")) << empty.err;
}

struct UsageCase {
    const char* name;
    const char* text;
    int status;          // 2: not a target at all; 4: a name the resolver cannot look up
    std::string errPart; // in the one line on stderr
};
std::ostream& operator<<(std::ostream& out, const UsageCase& c) { return out << c.name; }

class CliTargetUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliTargetUsage, BadTargetSearchesNothingAndSaysWhy)
{
    const LanEnv& lan = LanEnv::Get();
    UdpProbe::Options options;
    options.port = 68;
    UdpProbe watch = UdpProbe::In(lan.Device(0).ns, options);

    CliResult run = RunCli({"--target", lan.FarDevice(0).address, "--target", GetParam().text});
    EXPECT_EQ(GetParam().status, run.status) << run.err;
    ASSERT_EQ(1u, Lines(run.err).size()) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(GetParam().errPart)) << run.err;
    EXPECT_EQ("", run.out);
    // Nothing was searched.
    EXPECT_FALSE(watch.Receive(Millis(500)));
}

const UsageCase kUsage[] = {
    {"TooWideRange", "10.231.0.0/15", 2, "--target 10.231.0.0/15:"},
    {"OctetTooBig", "256.1.1.1", 2, "--target 256.1.1.1:"},
    // The finder's hosts file is all it has (nsswitch "files"): no query leaves.
    {"UnknownNameIsStatusFour", "no-such-nas", 4, "nasscout-cli: cannot resolve no-such-nas: "},
};
INSTANTIATE_TEST_SUITE_P(CliLan, CliTargetUsage, ::testing::ValuesIn(kUsage),
                         [](const ::testing::TestParamInfo<UsageCase>& p) { return p.param.name; });

// Counts the datagrams a sink receives on one port.
class Sink {
  public:
    Sink(const std::string& ns, uint16_t port)
    {
        UdpProbe::Options options;
        options.port = port;
        m_Probe.emplace(UdpProbe::In(ns, options));
        m_Thread = std::thread([this] {
            while (!m_bStop)
                if (m_Probe->Receive(Millis(200)))
                    ++m_Count;
        });
    }
    ~Sink()
    {
        m_bStop = true;
        m_Thread.join();
    }
    std::size_t Count() const { return m_Count; }

  private:
    std::optional<UdpProbe> m_Probe;
    std::atomic<bool> m_bStop{false};
    std::atomic<std::size_t> m_Count{0};
    std::thread m_Thread;
};

void Ip(const std::string& ns, const std::string& args)
{
    std::vector<std::string> argv{"ip"};
    std::istringstream words(args);
    for (std::string word; words >> word;)
        argv.push_back(word);
    RunResult result = RunIn(ns, argv);
    ASSERT_EQ(0, result.status) << args << ": " << result.output;
}

// Every address of a sweep gets its datagrams, counted where they arrive: a
// quarter of the far subnet (not the router's .254) is made local to the
// second far host, so it takes every datagram sent there. The rate those came
// at is a figure for bench/sweep-bench, not a check here.
TEST(CliSweepLan, EveryAddressOnceAndABarOnlyOnATerminal)
{
    const LanEnv& lan = LanEnv::Get();
    const Host& sink = lan.FarDevice(1);
    const std::string quarter = lan.FarSubnet() + ".128/26";
    Ip(sink.ns, "route add local " + quarter + " dev lo");
    Ip(lan.Router().ns, "route add " + quarter + " via " + sink.address);
    Sink requests(sink.ns, 68);
    Sink searches(sink.ns, 1900);

    // 62 addresses, two datagrams each, three passes: about 7.5 s at 50 a
    // second, long enough for a bar on a terminal.
    const std::string command =
        std::string(NASSCOUT_CLI_PATH) + " --quiet --no-remember --timeout 0 --rate 50 --target " + quarter;
    Process onTerminal = Spawn(
        "", {"script", "--quiet", "--return", "--command", "env TERM=xterm " + command, "/dev/null"}, "tty");
    ASSERT_TRUE(onTerminal.Wait(kRunLimit));
    EXPECT_NE(std::string::npos, onTerminal.Stdout().find("searching addresses [")) << onTerminal.Stdout();
    EXPECT_NE(std::string::npos, onTerminal.Stdout().find("186/186")) << onTerminal.Stdout();

    // Every address three times, like the local search.
    nasscout::test::WaitUntil([&] { return requests.Count() >= 186 && searches.Count() >= 186; });
    std::this_thread::sleep_for(Millis(200)); // room for any extra to show
    EXPECT_EQ(186u, requests.Count());
    EXPECT_EQ(186u, searches.Count());

    // Not a terminal: no bar.
    CliResult plain = RunCli({"--no-remember", "--timeout", "0", "--rate", "5000", "--target", quarter});
    EXPECT_EQ(std::string::npos, plain.err.find("searching addresses")) << plain.err;

    // A terminal that cannot redraw a line: no bar either (about 3.7 s).
    const std::string dumbCommand = "env TERM=dumb " + std::string(NASSCOUT_CLI_PATH) +
                                    " --quiet --no-remember --timeout 0 --rate 100 --target " + quarter;
    Process onDumb =
        Spawn("", {"script", "--quiet", "--return", "--command", dumbCommand, "/dev/null"}, "tty-dumb");
    ASSERT_TRUE(onDumb.Wait(kRunLimit));
    EXPECT_EQ(std::string::npos, onDumb.Stdout().find("searching addresses")) << onDumb.Stdout();
}

} // namespace
