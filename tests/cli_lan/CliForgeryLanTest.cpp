// nasscout-cli against another host of the LAN that forges SSDP messages: a
// LOCATION naming a victim's address neither removes nor renames the victim,
// forged addresses are neither listed nor remembered, and a flood of forged
// devices leaves room for a real one. Device host 1 (index 0) is the victim's,
// device host 2 (index 1) the forger's.
#include "CliLan.h"
#include "RawSender.h"
#include "SimWire.h"
#include "TestSupport.h"
#include "UdpProbe.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <set>
#include <sstream>

using namespace nasscout::lan;
using namespace clilan;
namespace sim = nasscout::sim;

namespace {

const Millis kRunLimit(60000);
const Millis kChunkWait(5000);

const Host& Victim() { return LanEnv::Get().Device(0); }
const Host& Forger() { return LanEnv::Get().Device(1); }

// The first of the made-up far addresses: 10.231.200.1 and on (a flood takes
// 17 /24s), or 10.231.20.1 and on when those would meet this run's own /24.
std::string FarBase() { return std::stoi(LanEnv::Get().RunId()) < 128 ? "10.231.200.1" : "10.231.20.1"; }

std::string GroupTo() { return std::string(sim::kGroup) + ":" + std::to_string(sim::kSsdpPort); }

// The bytes from a device host, through nasscout-sim's raw mode; three times,
// as the finder's own searches go, since a loaded machine may drop one (a
// repeat changes nothing).
bool SendFrom(const Host& host, const std::string& to, const std::string& bytes, const std::string& label)
{
    const std::string path = LanEnv::Get().WorkDir() + "/" + label;
    std::ofstream(path, std::ios::binary) << bytes;
    RunResult run = RunIn(
        host.ns, {LanEnv::Get().SimulatorPath(), "--raw-to", to, "--raw-file", path, "--raw-count", "3"});
    EXPECT_EQ(0, run.status) << run.output;
    return run.status == 0;
}

// A raw burst from a device host: count alive notices whose LOCATION names
// first, first + 1, ... (ids and host names `name-1`, `name-2`, ...).
bool BurstFrom(const Host& host, long count, const std::string& first, const std::string& name)
{
    RunResult run =
        RunIn(host.ns, {LanEnv::Get().SimulatorPath(), "--raw-to", GroupTo(), "--raw-burst",
                        std::to_string(count), "--raw-burst-kind", "alive", "--raw-burst-location-from",
                        first, "--device", "id=" + name + ",host=" + name + ",maker=NEBRO5", "--quiet"});
    EXPECT_EQ(0, run.status) << run.output;
    return run.status == 0;
}

// The watch lines (sign, host, address, product...) with this sign and address.
std::vector<std::string> WatchLines(const std::string& out, const std::string& sign,
                                    const std::string& address)
{
    std::vector<std::string> found;
    for (const std::string& line : Lines(out)) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');)
            fields.push_back(field);
        if (fields.size() >= 3 && fields[0] == sign && fields[2] == address)
            found.push_back(line);
    }
    return found;
}

// The victim's goodbye as the victim itself may send it: without LOCATION.
std::string GoodbyeWithoutLocation(const SimDevice& device)
{
    std::string bytes = sim::Notify(device, Victim().address, false);
    const std::size_t at = bytes.find("LOCATION: ");
    bytes.erase(at, bytes.find("\r\n", at) + 2 - at);
    return bytes;
}

enum class Kind { Byebye, Alive, Answer };

// One forged message from the forger's host; LOCATION names the victim's
// address, USN the victim's id unless another is given.
struct ForgedMessage {
    Kind kind;
    std::string host; // SERVER's host name
    std::string id = kZorva.id;
};

struct ForgeryCase {
    const char* name;
    std::vector<ForgedMessage> messages;
};

std::ostream& operator<<(std::ostream& out, const ForgeryCase& c) { return out << c.name; }

class CliForgeryLan : public ::testing::TestWithParam<ForgeryCase> {};

// A forged byebye removed the victim, a forged alive renamed it: the record's
// address came from the LOCATION the sender wrote.
TEST_P(CliForgeryLan, ForgedLocationNeitherRemovesNorRenamesTheVictim)
{
    Process cli = StartWatching({"--watch", "-r", "0"});
    // Notices only, so that no late answer to the search adds it back.
    Process victim = StartDevice(0, Speaking(kZorva, "notify"));
    const std::string victimAdded = "+\t" + kZorva.host + "\t" + Victim().address + "\t";
    ASSERT_TRUE(WaitForStdout(cli, victimAdded)) << Outputs(cli) << victim.Stderr();

    int n = 0;
    for (const ForgedMessage& m : GetParam().messages) {
        SimDevice forged = kZorva;
        forged.id = m.id;
        forged.host = m.host;
        const std::string label = "forged-" + std::to_string(++n);
        const std::string bytes = m.kind == Kind::Answer
                                      ? sim::SearchAnswer(forged, Victim().address)
                                      : sim::Notify(forged, Victim().address, m.kind == Kind::Alive);
        ASSERT_TRUE(SendFrom(Forger(), GroupTo(), bytes, label));
    }
    // The forger's own device, sent last: once it is listed, the forged
    // messages have been handled.
    SimDevice own = kNebro;
    own.id = "forger-0009";
    own.host = "forger-nas";
    ASSERT_TRUE(SendFrom(Forger(), GroupTo(), sim::Notify(own, Forger().address, true), "forger-own"));
    ASSERT_TRUE(WaitForStdout(cli, "\t" + own.host + "\t" + Forger().address + "\t")) << Outputs(cli);

    EXPECT_EQ(std::vector<std::string>{}, WatchLines(cli.Stdout(), "-", Victim().address)) << Outputs(cli);
    EXPECT_EQ(std::vector<std::string>{}, WatchLines(cli.Stdout(), "=", Victim().address)) << Outputs(cli);

    // The victim's own goodbye, from its host and without LOCATION, removes it.
    ASSERT_TRUE(SendFrom(Victim(), GroupTo(), GoodbyeWithoutLocation(kZorva), "victim-goodbye"));
    EXPECT_TRUE(nasscout::test::WaitUntil(
        [&] { return !WatchLines(cli.Stdout(), "-", Victim().address).empty(); }, Millis(15000)))
        << Outputs(cli) << victim.Stderr();
    EXPECT_EQ(std::vector<std::string>{"-\t" + kZorva.host + "\t" + Victim().address + "\t" + kZorva.product},
              WatchLines(cli.Stdout(), "-", Victim().address))
        << Outputs(cli);

    cli.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Outputs(cli);
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
    EXPECT_EQ(0, victim.Stop()) << victim.Stderr();
}

// Every message names the victim's address in LOCATION and goes from the
// forger's host to the group.
//
//  case                         | forged messages, in order
//  -----------------------------+------------------------------------------------
//  Byebye                       | NOTIFY ssdp:byebye, victim's USN
//  AliveRenaming                | NOTIFY ssdp:alive, victim's USN, host forged-name
//  ByebyeThenAliveRenaming      | both of the above
//  AnswerRenaming               | HTTP/1.1 200 OK, victim's USN, host forged-name
//  AliveWithAnotherId           | NOTIFY ssdp:alive, USN uuid:forged-0666, host forged-name
INSTANTIATE_TEST_SUITE_P(
    Forged, CliForgeryLan,
    ::testing::Values(ForgeryCase{"Byebye", {{Kind::Byebye, kZorva.host}}},
                      ForgeryCase{"AliveRenaming", {{Kind::Alive, "forged-name"}}},
                      ForgeryCase{"ByebyeThenAliveRenaming",
                                  {{Kind::Byebye, kZorva.host}, {Kind::Alive, "forged-name"}}},
                      ForgeryCase{"AnswerRenaming", {{Kind::Answer, "forged-name"}}},
                      ForgeryCase{"AliveWithAnotherId", {{Kind::Alive, "forged-name", "forged-0666"}}}),
    [](const ::testing::TestParamInfo<ForgeryCase>& p) { return p.param.name; });

struct CliResult {
    int status = -1;
    std::string out, err;
};

CliResult Finish(Process& cli)
{
    std::optional<int> status = cli.Wait(kRunLimit);
    EXPECT_TRUE(status) << Outputs(cli);
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
    return CliResult{status.value_or(-1), cli.Stdout(), cli.Stderr()};
}

// The "ip" of each object of a JSON array.
std::set<std::string> Addresses(const std::string& json)
{
    std::set<std::string> addresses;
    if (json.empty())
        return addresses;
    for (const nlohmann::json& device : nlohmann::json::parse(json))
        addresses.insert(device["ip"].get<std::string>());
    return addresses;
}

// The addresses that are neither the victim's nor the forger's own.
std::set<std::string> Forged(std::set<std::string> addresses)
{
    addresses.erase(Victim().address);
    addresses.erase(Forger().address);
    return addresses;
}

// Head and tail of a long text: a flood's outputs run to thousands of lines.
std::string Shortened(const std::string& text)
{
    const std::size_t kPart = 3000;
    if (text.size() <= 2 * kPart)
        return text;
    return text.substr(0, kPart) + "\n[...]\n" + text.substr(text.size() - kPart);
}

const char kForgedHeard[] = "NewDeviceInfo.factory = NEBRO5";

// A burst naming far addresses in LOCATION was listed, remembered, and the
// remembered addresses were searched straight on later runs.
TEST(CliForgeryLanBurst, ForgedLocationsAreNeitherListedNorRemembered)
{
    const long kForged = 50;
    Process victim = StartDevice(0, kZorva);
    Process cli = StartWatching({"--json", "-t", "3"});
    ASSERT_TRUE(BurstFrom(Forger(), kForged, FarBase(), "forged"));
    // A loaded machine may drop a few; some must have come.
    WaitForStderrCount(cli, kForgedHeard, int(kForged));
    EXPECT_GT(cli.CountStderr(kForgedHeard), 0) << Outputs(cli);

    CliResult listing = Finish(cli);
    EXPECT_EQ(0, listing.status) << listing.err;
    std::set<std::string> listed = Addresses(listing.out);
    EXPECT_EQ(1u, listed.count(Victim().address)) << listing.out;
    EXPECT_EQ(std::set<std::string>{}, Forged(listed)) << listing.out;

    Process knownRun = StartCli({"--known", "--json"}, "known");
    CliResult known = Finish(knownRun);
    EXPECT_EQ(0, known.status) << known.err;
    std::set<std::string> remembered = Addresses(known.out);
    EXPECT_EQ(1u, remembered.count(Victim().address)) << known.out;
    EXPECT_EQ(std::set<std::string>{}, Forged(remembered)) << known.out;
    EXPECT_EQ(0, victim.Stop()) << victim.Stderr();
}

const long kFlood = 4200;     // more than a list holds (4096)
const long kFloodChunk = 200; // what the finder's receive buffer takes with room to spare

// Devices first + 1 .. first + count of the flood as one raw burst from the
// forger's address, each naming an address of its own in LOCATION.
bool FloodFromOneAddress(long first, long count)
{
    return BurstFrom(Forger(), count, sim::BurstLocation(FarBase(), first + 1),
                     "flood" + std::to_string(first));
}

// The same devices, each sent from an address of its own on the forger's
// host, named in its LOCATION: a LAN of that many devices.
bool FloodFromOwnAddresses(long first, long count)
{
    NetnsScope scope(Forger().ns);
    SimDevice base = kNebro;
    base.id = "flood";
    base.host = "flood";
    for (long n = first + 1; n <= first + count; ++n) {
        const std::string address = sim::BurstLocation(FarBase(), n);
        UdpProbe(address, 0)
            .SendTo(sim::kGroup, sim::kSsdpPort, sim::Notify(sim::BurstDevice(base, n), address, true));
    }
    return true;
}

struct FloodCase {
    const char* name;
    bool (*send)(long first, long count);
    bool ownAddresses; // the forger's host gets the flood's addresses first
};

std::ostream& operator<<(std::ostream& out, const FloodCase& c) { return out << c.name; }

class CliFloodLan : public ::testing::TestWithParam<FloodCase> {};

// A full list (4096 entries) refused every new device: a flood of devices
// kept a real one out for good.
TEST_P(CliFloodLan, RealDeviceIsListedAfterAFlood)
{
    if (GetParam().ownAddresses) {
        std::string batch;
        for (long n = 1; n <= kFlood; ++n)
            batch += "address add " + sim::BurstLocation(FarBase(), n) + "/32 dev " +
                     LanEnv::Get().Interface() + "\n";
        const std::string path = LanEnv::Get().WorkDir() + "/flood-addresses";
        std::ofstream(path) << batch;
        RunResult added = RunIn(Forger().ns, {"ip", "-batch", path}, kRunLimit);
        ASSERT_EQ(0, added.status) << added.output;
    }
    Process cli = StartWatching({"--watch", "-r", "0"});
    // A loaded machine may drop a few on the way; the next chunk waits only
    // for its own.
    int heard = 0;
    for (long sent = 0; sent < kFlood; sent += kFloodChunk) {
        ASSERT_TRUE(GetParam().send(sent, kFloodChunk));
        const int expected = heard + int(kFloodChunk);
        nasscout::test::WaitUntil([&] { return cli.CountStderr(kForgedHeard) >= expected; }, kChunkWait);
        heard = cli.CountStderr(kForgedHeard);
    }
    // Whatever was lost, more devices came than a list holds.
    ASSERT_GT(heard, 4096) << "the finder heard " << heard << " of " << kFlood << " flood notices\n"
                           << Shortened(Outputs(cli));

    Process real = StartDevice(0, Speaking(kZorva, "notify"));
    EXPECT_TRUE(WaitForStdout(cli, "+\t" + kZorva.host + "\t" + Victim().address + "\t"))
        << Lines(cli.Stdout()).size() << " watch lines\n"
        << Shortened(Outputs(cli)) << real.Stderr();

    cli.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), cli.Wait()) << Shortened(Outputs(cli));
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << Shortened(cli.Stderr());
    EXPECT_EQ(0, real.Stop()) << real.Stderr();
}

//  case             | 4,200 alive notices (distinct ids)
//  -----------------+-------------------------------------------------------------
//  ForgedLocations  | from the forger's one address, LOCATION FarBase() and on
//  OwnAddresses     | each from its own address FarBase() and on, named in LOCATION
INSTANTIATE_TEST_SUITE_P(Flood, CliFloodLan,
                         ::testing::Values(FloodCase{"ForgedLocations", FloodFromOneAddress, false},
                                           FloodCase{"OwnAddresses", FloodFromOwnAddresses, true}),
                         [](const ::testing::TestParamInfo<FloodCase>& p) { return p.param.name; });

} // namespace
