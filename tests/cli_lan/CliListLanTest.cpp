// nasscout-cli lists what answers in the simulated LAN: the accepted makers as
// a table or as JSON, other makers only with --all, and says by its exit
// status whether anything was listed.
#include "CliLan.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

using namespace nasscout::lan;
using namespace clilan;

namespace {

const Millis kRunLimit(30000);

// One simulator per device host: device i in host i.
class CliListLan : public ::testing::Test {
  protected:
    void Start(const std::vector<SimDevice>& devices)
    {
        for (std::size_t i = 0; i < devices.size(); ++i) {
            m_Sims.push_back(StartDevice(i, devices[i]));
            m_Devices.push_back(devices[i]);
        }
    }
    void StartAll() { Start({kZorva, kNebro, kLowerZorva, kOtherMaker}); }

    // Runs the front end to its end; its exit status.
    int Run(const std::vector<std::string>& args)
    {
        m_Cli = StartCli(args);
        std::optional<int> status = m_Cli.Wait(kRunLimit);
        EXPECT_TRUE(status) << Outputs(m_Cli);
        EXPECT_FALSE(HasSanitizerReport(m_Cli.Stderr())) << m_Cli.Stderr();
        return status.value_or(-1);
    }

    std::string AddressOf(const SimDevice& device) const
    {
        for (std::size_t i = 0; i < m_Devices.size(); ++i)
            if (m_Devices[i].id == device.id)
                return LanEnv::Get().Device(i).address;
        return "";
    }

    std::vector<Process> m_Sims;
    std::vector<SimDevice> m_Devices;
    Process m_Cli;
};

using Row = std::vector<std::string>;

// The table's cells: columns are parted by two blanks or more (a cell holds
// one blank at most). Every column starts at the same place on every line
// (a line whose last cells are empty has fewer).
std::vector<Row> ParseTable(const std::string& text)
{
    std::vector<Row> rows;
    std::vector<std::size_t> starts;
    for (const std::string& line : Lines(text)) {
        Row row;
        std::vector<std::size_t> lineStarts;
        std::size_t at = 0;
        while (at < line.size()) {
            std::size_t end = line.find("  ", at);
            lineStarts.push_back(at);
            row.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? line.size() : line.find_first_not_of(' ', end);
        }
        if (lineStarts.size() > starts.size())
            starts.insert(starts.end(), lineStarts.begin() + static_cast<std::ptrdiff_t>(starts.size()),
                          lineStarts.end());
        EXPECT_TRUE(std::equal(lineStarts.begin(), lineStarts.end(), starts.begin()))
            << "column not aligned in: " << line;
        rows.push_back(row);
    }
    return rows;
}

TEST_F(CliListLan, TableListsTheAcceptedMakers)
{
    StartAll();
    ASSERT_EQ(0, Run({"-t", "2"})) << Outputs(m_Cli);
    std::vector<Row> rows = ParseTable(m_Cli.Stdout());
    ASSERT_FALSE(rows.empty()) << Outputs(m_Cli);
    EXPECT_EQ((Row{"Host name", "IP address", "Device type"}), rows.front());
    rows.erase(rows.begin());
    // Sorted by address, numerically, whatever order the answers came in.
    std::vector<Row> expected;
    for (const SimDevice& d : {kZorva, kNebro, kLowerZorva})
        expected.push_back(Row{d.host, AddressOf(d), d.product});
    std::sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) {
        return ntohl(inet_addr(a[1].c_str())) < ntohl(inet_addr(b[1].c_str()));
    });
    EXPECT_EQ(expected, rows) << Outputs(m_Cli);

    // Quiet by default: the registry's own line is nowhere.
    EXPECT_EQ(std::string::npos, m_Cli.Stderr().find("NewDeviceInfo"));
    EXPECT_EQ(std::string::npos, m_Cli.Stdout().find("NewDeviceInfo"));
}

TEST_F(CliListLan, AllAddsOtherMakersMarked)
{
    StartAll();
    ASSERT_EQ(0, Run({"--all", "--timeout", "2", "--verbose"})) << Outputs(m_Cli);
    std::vector<Row> rows = ParseTable(m_Cli.Stdout());
    ASSERT_EQ(5u, rows.size()) << Outputs(m_Cli);
    EXPECT_EQ((Row{"Host name", "IP address", "Device type"}), rows.front());
    std::map<std::string, std::string> mark; // host -> fourth column
    for (std::size_t i = 1; i < rows.size(); ++i)
        mark[rows[i].front()] = rows[i].size() > 3 ? rows[i][3] : "";
    EXPECT_EQ((std::map<std::string, std::string>{{kZorva.host, ""},
                                                  {kNebro.host, ""},
                                                  {kLowerZorva.host, ""},
                                                  {kOtherMaker.host, "(other maker)"}}),
              mark)
        << Outputs(m_Cli);

    // --verbose: the registry's own line goes to stderr, not among the results.
    EXPECT_NE(std::string::npos, m_Cli.Stderr().find("NewDeviceInfo.factory = "));
    EXPECT_EQ(std::string::npos, m_Cli.Stdout().find("NewDeviceInfo"));
}

// The JSON list, parsed: only JSON is on stdout, every object has exactly the
// keys of a record (and "accepted" with --all).
class CliJsonLan : public CliListLan, public ::testing::WithParamInterface<bool> {};

TEST_P(CliJsonLan, JsonListsWhatTheDevicesSaid)
{
    const bool all = GetParam();
    StartAll();
    std::vector<std::string> args{"--json", "-t", "2"};
    if (all)
        args.push_back("-a");
    ASSERT_EQ(0, Run(args)) << Outputs(m_Cli);
    nlohmann::json list;
    ASSERT_NO_THROW(list = nlohmann::json::parse(m_Cli.Stdout())) << Outputs(m_Cli);
    ASSERT_TRUE(list.is_array());

    std::set<std::string> keys{"id",      "ip",   "host", "product", "extra",  "serverVersion",
                               "factory", "type", "kind", "ttl",     "sources"};
    if (all)
        keys.insert("accepted");
    std::map<std::string, nlohmann::json> byId;
    for (const nlohmann::json& object : list) {
        std::set<std::string> got;
        for (auto it = object.begin(); it != object.end(); ++it)
            got.insert(it.key());
        EXPECT_EQ(keys, got) << object.dump();
        byId[object.value("id", "")] = object;
    }
    EXPECT_EQ(all ? 4u : 3u, list.size()) << list.dump(1);
    std::vector<std::uint32_t> addresses;
    for (const nlohmann::json& object : list)
        addresses.push_back(ntohl(inet_addr(object.value("ip", "").c_str())));
    EXPECT_TRUE(std::is_sorted(addresses.begin(), addresses.end())) << list.dump(1);

    struct Want {
        SimDevice device;
        std::string factory; // as listed
        bool accepted;
    };
    std::vector<Want> wanted{{kZorva, "ZORVA", true}, {kNebro, "NEBRO5", true}, {kLowerZorva, "ZORVA", true}};
    if (all)
        wanted.push_back({kOtherMaker, kOtherMaker.maker, false}); // as the device wrote it
    for (const Want& w : wanted) {
        SCOPED_TRACE(w.device.id);
        ASSERT_EQ(1u, byId.count(w.device.id)) << list.dump(1);
        const nlohmann::json& o = byId[w.device.id];
        EXPECT_EQ(AddressOf(w.device), o["ip"]);
        EXPECT_EQ(w.device.host, o["host"]);
        EXPECT_EQ(w.device.product, o["product"]);
        EXPECT_EQ(w.factory, o["factory"]);
        EXPECT_EQ(60, o["ttl"]);
        // A search answer over either protocol; the broadcast one carries no
        // extra text and no server version.
        EXPECT_EQ(1, o["type"]);
        EXPECT_EQ("answer", o["kind"]);
        if (o["extra"] != "") {
            EXPECT_EQ(w.device.extra, o["extra"]);
        }
        if (o["serverVersion"] != "") {
            EXPECT_EQ(w.device.version, o["serverVersion"]);
        }
        if (all) {
            EXPECT_EQ(w.accepted, o["accepted"]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, CliJsonLan, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "All" : "Accepted";
                         });

struct StatusCase {
    const char* name;
    bool otherMakerAnswers; // else nothing answers
    std::vector<std::string> args;
    int status;
    const char* out;
};

std::ostream& operator<<(std::ostream& out, const StatusCase& c) { return out << c.name; }

class CliStatusLan : public CliListLan, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(CliStatusLan, ExitStatusSaysWhetherAnythingWasListed)
{
    const StatusCase& c = GetParam();
    if (c.otherMakerAnswers)
        Start({kOtherMaker});
    EXPECT_EQ(c.status, Run(c.args)) << Outputs(m_Cli);
    if (c.out != nullptr) {
        EXPECT_EQ(c.out, m_Cli.Stdout());
        EXPECT_NE(std::string::npos, m_Cli.Stderr().find("No devices found.\n")) << m_Cli.Stderr();
    } else {
        EXPECT_NE(std::string::npos, m_Cli.Stdout().find(kOtherMaker.host)) << Outputs(m_Cli);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliStatusLan,
    ::testing::Values(StatusCase{"NothingAnswers", false, {"-t", "1"}, 1, ""},
                      StatusCase{"NothingAnswersJson", false, {"-j", "-t", "1"}, 1, "[]\n"},
                      StatusCase{"OnlyAnOtherMaker", true, {"-t", "1.5"}, 1, ""},
                      StatusCase{"OnlyAnOtherMakerWithAll", true, {"-a", "-t", "1.5"}, 0, nullptr}),
    [](const ::testing::TestParamInfo<StatusCase>& p) { return p.param.name; });

// Per-address workers search from the finder's own address on ports 1530 and
// up; --single-address leaves them out and still finds the devices.
struct AddressCase {
    const char* name;
    std::vector<std::string> args;
    bool perAddress;
};

std::ostream& operator<<(std::ostream& out, const AddressCase& c) { return out << c.name; }

class CliAddressLan : public CliListLan, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(CliAddressLan, SearchesFromTheWorkersItWasAskedFor)
{
    const AddressCase& c = GetParam();
    Start({kZorva});
    ASSERT_EQ(0, Run(c.args)) << Outputs(m_Cli);
    nlohmann::json list = nlohmann::json::parse(m_Cli.Stdout());
    ASSERT_EQ(1u, list.size()) << list.dump(1);
    EXPECT_EQ(kZorva.id, list[0]["id"]);

    const std::string finder = LanEnv::Get().Finder().address;
    const Process& sim = m_Sims.front();
    // The search goes out three times, a quarter second apart, from each worker.
    EXPECT_EQ(3, sim.CountStderr("from " + finder + ":67 on port 68")) << sim.Stderr();
    EXPECT_EQ(c.perAddress ? 3 : 0, sim.CountStderr("from " + finder + ":1530 on port 1900")) << sim.Stderr();
    // The multicast worker's come from its search socket, a port of its own.
    EXPECT_EQ(c.perAddress ? 6 : 3, SearchesFromFinder(sim)) << sim.Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliAddressLan,
    ::testing::Values(AddressCase{"EveryAddress", {"-j", "-t", "1.5"}, true},
                      AddressCase{"SingleAddress", {"-j", "-t", "1.5", "--single-address"}, false}),
    [](const ::testing::TestParamInfo<AddressCase>& p) { return p.param.name; });

} // namespace
