// Raw mode: given bytes or generated answers, from a chosen port.
#include "LanEnv.h"
#include "UdpProbe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using namespace nasscout::lan;

namespace {

// Runs the simulator as a one-shot sender from a device host and reads what arrives at a probe on
// the finder's host. It can send given bytes, from hex text or a file, or a burst of generated
// messages from numbered devices. The probe is opened before the run, so its socket holds the
// datagrams until the program has ended and the test reads them. Exit status and output are
// checked along with the bytes.
std::string Sim() { return LanEnv::Get().SimulatorPath(); }

TEST(SimRaw, SendsTheHexBytesCountTimesFromTheGivenPort)
{
    const LanEnv& lan = LanEnv::Get();
    UdpProbe finder;
    // The probe's port was chosen by the system, so the target must be put together after the
    // probe exists.
    std::string to = lan.Finder().address + ":" + std::to_string(finder.Port());
    RunResult run = RunIn(lan.Device(0).ns, {Sim(), "--raw-to", to, "--raw-from-port", "1234", "--raw-hex",
                                             "0c 01 00 ff", "--raw-count", "3"});
    ASSERT_EQ(run.status, 0) << run.output;
    for (int i = 0; i < 3; ++i) {
        std::optional<Datagram> datagram = finder.Receive();
        ASSERT_TRUE(datagram) << run.output;
        EXPECT_EQ(datagram->bytes, (std::vector<uint8_t>{0x0C, 0x01, 0x00, 0xFF}));
        EXPECT_EQ(datagram->fromAddress, lan.Device(0).address);
        EXPECT_EQ(datagram->fromPort, 1234);
    }
    // The summary line has to agree with --raw-count: 3 sent and none failed.
    EXPECT_NE(run.output.find("raw done: 3 sent, 0 failed"), std::string::npos) << run.output;
}

TEST(SimRaw, SendsAFilesBytesToTheBroadcastAddress)
{
    const LanEnv& lan = LanEnv::Get();
    UdpProbe::Options options;
    options.port = 4567;
    UdpProbe finder(options);
    std::string path = lan.WorkDir() + "/raw-payload";
    // The length is given since the text holds a zero byte; without it the string would end after
    // "NOTIFY " with 7 characters instead of 17. The payload thus also shows that the file is sent
    // as binary data.
    std::string payload("NOTIFY \0 binary\r\n", 17);
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before the simulator opens it.
    std::ofstream(path, std::ios::binary) << payload;
    RunResult run = RunIn(lan.Device(1).ns, {Sim(), "--raw-to", "255.255.255.255:4567", "--raw-file", path});
    ASSERT_EQ(run.status, 0) << run.output;
    std::optional<Datagram> datagram = finder.Receive();
    ASSERT_TRUE(datagram) << run.output;
    EXPECT_EQ(datagram->Text(), payload);
    EXPECT_EQ(datagram->fromAddress, lan.Device(1).address);
}

// The prefix is a std::string and not a char pointer because the broadcast one, 0C 01 00 00,
// contains zero bytes and needs its length.
struct BurstCase {
    const char* kind;
    std::string prefix;
};

class SimRawBurst : public ::testing::TestWithParam<BurstCase> {};

TEST_P(SimRawBurst, SendsThatManyDifferentDevices)
{
    const LanEnv& lan = LanEnv::Get();
    UdpProbe finder;
    std::string to = lan.Finder().address + ":" + std::to_string(finder.Port());
    // The base id "burst" gets a number for each device, from burst-1 to burst-5, and that is how
    // the test tells the datagrams apart.
    RunResult run = RunIn(lan.Device(0).ns, {Sim(), "--raw-to", to, "--raw-burst", "5", "--raw-burst-kind",
                                             GetParam().kind, "--device", "id=burst,host=bh", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.output;
    // A set makes the check independent of the order of arrival, and a repeated id would leave it
    // one short.
    std::set<std::string> ids;
    for (int i = 0; i < 5; ++i) {
        std::optional<Datagram> datagram = finder.Receive();
        ASSERT_TRUE(datagram) << run.output;
        std::string text = datagram->Text();
        EXPECT_EQ(text.rfind(GetParam().prefix, 0), 0u) << text;
        std::size_t at = text.find("burst-");
        ASSERT_NE(at, std::string::npos) << text;
        // Seven characters are "burst-" and one digit, which is enough for a burst of up to 9; a
        // larger one would need a longer cut.
        ids.insert(text.substr(at, 7));
    }
    EXPECT_EQ(ids, (std::set<std::string>{"burst-1", "burst-2", "burst-3", "burst-4", "burst-5"}));
    EXPECT_EQ(run.output.find("send 1"), std::string::npos) << "--quiet still logged datagrams";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SimRawBurst,
                         ::testing::Values(BurstCase{"search-answer", "HTTP/1.1 200 OK\r\n"},
                                           BurstCase{"broadcast", std::string("\x0C\x01\0\0", 4)},
                                           BurstCase{"alive", "NOTIFY * HTTP/1.1\r\n"},
                                           BurstCase{"byebye", "NOTIFY * HTTP/1.1\r\n"}),
                         [](const ::testing::TestParamInfo<BurstCase>& p) {
                             // GoogleTest allows no hyphen in a parameter name, so "search-answer"
                             // becomes "searchanswer".
                             std::string name = p.param.kind;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// Forged floods: each datagram names another address in LOCATION, while it
// still comes from the sender's own.
TEST(SimRaw, BurstLocationsCountOnFromTheGivenAddress)
{
    const LanEnv& lan = LanEnv::Get();
    UdpProbe finder;
    std::string to = lan.Finder().address + ":" + std::to_string(finder.Port());
    // The start is .200.254 so that three devices cross a byte boundary: .200.254, .200.255 and
    // then .201.0.
    RunResult run =
        RunIn(lan.Device(0).ns, {Sim(), "--raw-to", to, "--raw-burst", "3", "--raw-burst-kind", "alive",
                                 "--raw-burst-location-from", "10.231.200.254", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::set<std::string> locations;
    for (int i = 0; i < 3; ++i) {
        std::optional<Datagram> datagram = finder.Receive();
        ASSERT_TRUE(datagram) << run.output;
        // The forged address stands only in the text; the IP source must remain the address of the
        // sending host.
        EXPECT_EQ(datagram->fromAddress, lan.Device(0).address);
        std::string text = datagram->Text();
        std::size_t at = text.find("LOCATION: ");
        ASSERT_NE(at, std::string::npos) << text;
        // Cuts from "LOCATION: " up to the line end, so the whole URL is compared with its port
        // and path.
        locations.insert(text.substr(at, text.find("\r\n", at) - at));
    }
    EXPECT_EQ(locations, (std::set<std::string>{"LOCATION: http://10.231.200.254:5000/description.xml",
                                                "LOCATION: http://10.231.200.255:5000/description.xml",
                                                "LOCATION: http://10.231.201.0:5000/description.xml"}));
}

TEST(SimRaw, RefusesBadInputWithAnError)
{
    const LanEnv& lan = LanEnv::Get();
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"--raw-to", lan.Finder().address + ":9", "--raw-hex", "0g"},
                                               {"--raw-to", lan.Finder().address},
                                               {"--raw-to", lan.Finder().address + ":9"},
                                               {"--raw-to", lan.Finder().address + ":9", "--raw-burst", "2",
                                                "--raw-burst-location-from", "255.255.255.255"},
                                               {"--device", "colour=red"}}) {
        args.insert(args.begin(), Sim());
        RunResult run = RunIn(lan.Device(0).ns, args);
        // Wrong usage has a status of its own, 2, and an error line with a fixed start, so a crash
        // or a failed launch does not pass for a refusal.
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("nasscout-sim: error: "), std::string::npos) << run.output;
    }
}

} // namespace
