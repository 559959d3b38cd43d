// Faults around a finder in the simulated LAN: a port another program holds,
// an unprivileged user, shutting down while answers pour in, and many starts
// and stops in one process. Each checks the error the search log gives, that
// the workers left keep finding the devices, and that every receive thread
// ends on search_dll_exit.
#include "FinderRun.h"
#include "LanEnv.h"
#include "TestSupport.h"
#include "UdpProbe.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace nasscout::lan;
using namespace fault;
using nasscout::test::TempDir;

namespace {

const std::set<std::string> kDeviceIds = {"dev1", "dev2"};

std::string Line(int port, const std::string& text)
{
    return "SendThread " + std::to_string(port) + " : " + text;
}

// Searches again every second until both devices came through the worker on
// port, at most 10 s.
bool FindBothThrough(int port)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        Search();
        if (nasscout::test::WaitUntil([port] { return IdsSeen(port) == kDeviceIds; },
                                      std::chrono::seconds(1)))
            return true;
    }
    return false;
}

class LanFault : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const LanEnv& lan = LanEnv::Get();
        for (std::size_t i = 0; i < 2; ++i) {
            std::string n = std::to_string(i + 1);
            m_sims.push_back(SpawnSimulator(
                lan.Device(i).ns,
                {"--device", "id=dev" + n + ",host=nas" + n, "--no-delay", "--notify-interval", "0"},
                "sim" + n));
        }
    }

    std::set<std::string> DeviceAddresses() const
    {
        const LanEnv& lan = LanEnv::Get();
        return {lan.Device(0).address, lan.Device(1).address};
    }

    TempDir m_log;
    std::vector<Process> m_sims;
};

struct PortCase {
    const char* name;
    uint16_t port;
    bool reuseAddress;
    bool multiIP;
    const char* logged; // the set-up's line about the taken port
    std::vector<int> findingPorts;
};

class PortTaken : public LanFault, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortTaken, OtherWorkersKeepFindingDevices)
{
    const PortCase& c = GetParam();
    UdpProbe holder(UdpProbe::Options{c.port, "0.0.0.0", false, c.reuseAddress});
    StartFinder(c.multiIP, m_log.prefix());
    EXPECT_TRUE(Logged(c.logged)) << LogText();
    EXPECT_FALSE(WorkerReceiving(c.port));
    for (int port : c.findingPorts)
        EXPECT_TRUE(FindBothThrough(port)) << "through port " << port;
    EXPECT_EQ(DeviceAddresses(), RegistryAddresses());
    StopFinder();
    EXPECT_TRUE(AllReceiveThreadsEnded());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PortTaken,
    ::testing::Values(
        PortCase{"Port67",
                 67,
                 false,
                 true,
                 "SendThread 67 : Create Search Device Work Thread Error : bind: Address already in use   ",
                 {1900, 1530}},
        // A program that holds 1900 without sharing it keeps the group from the
        // finder; the search socket still gets the answers, as the worker's.
        PortCase{"Port1900HeldUnshared",
                 1900,
                 false,
                 true,
                 "SendThread 1900 : Create Search Device Work Thread Error : bind: Address already in use   ",
                 {67, 1900, 1530}},
        PortCase{"Port1900HeldUnsharedNoPerAddressWorkers",
                 1900,
                 false,
                 false,
                 "SendThread 1901 : Test Create Search Device Work Thread, testCount = 1, port = 1901  ",
                 {67, 1901}}),
    [](const ::testing::TestParamInfo<PortCase>& param) { return std::string(param.param.name); });

// SSDP daemons hold 1900 with SO_REUSEADDR: the finder shares the port and
// every worker finds the devices.
TEST_F(LanFault, Port1900SharedWithADaemonRefusesNothing)
{
    UdpProbe daemon(UdpProbe::Options{1900, "0.0.0.0", false, true});
    StartFinder(true, m_log.prefix());
    EXPECT_FALSE(
        Logged("SendThread 1900 : Create Search Device Work Thread Error : bind: Address already in use   "))
        << LogText();
    EXPECT_TRUE(WorkerReceiving(1900));
    for (int port : {67, 1900, 1530})
        EXPECT_TRUE(FindBothThrough(port)) << "through port " << port;
    EXPECT_EQ(DeviceAddresses(), RegistryAddresses());
    StopFinder();
    EXPECT_TRUE(AllReceiveThreadsEnded());
}

// An ordinary user may not bind port 67: the broadcast worker stays down, the
// multicast and per-address workers find the devices. The child reports in a line.
TEST_F(LanFault, UnprivilegedUserLosesOnlyThePrivilegedPort)
{
    ASSERT_EQ(0, chmod(m_log.path().c_str(), 0777));
    int report[2];
    ASSERT_EQ(0, pipe(report));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        StartFinder(true, m_log.prefix());
        std::string text =
            std::string("refused=") +
            (Logged("SendThread 67 : Create Search Device Work Thread Error : bind: Permission denied   ")
                 ? "1"
                 : "0") +
            " down67=" + (WorkerReceiving(67) ? "0" : "1") +
            " multicast=" + (FindBothThrough(1900) ? "1" : "0") +
            " peraddress=" + (FindBothThrough(1530) ? "1" : "0");
        StopFinder();
        text += std::string(" ended=") + (AllReceiveThreadsEnded() ? "1" : "0") + "\n";
        if (write(report[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            _exit(4);
        _exit(0);
    }
    close(report[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    ASSERT_EQ(0, WEXITSTATUS(status)) << text;
    EXPECT_EQ("refused=1 down67=1 multicast=1 peraddress=1 ended=1\n", text) << LogText();
}

// search_dll_exit in the middle of a flood of valid answers at every worker:
// every receive thread ends, every worker logs its exit, nothing reaches the
// registry afterwards and the ports are free again.
TEST_F(LanFault, ExitWhileDatagramsAreFlowing)
{
    const LanEnv& lan = LanEnv::Get();
    StartFinder(true, m_log.prefix());
    ASSERT_TRUE(WorkerReceiving(67) && WorkerReceiving(1900) && WorkerReceiving(1530)) << LogText();
    const std::string finder = lan.Finder().address;
    std::vector<Process> floods;
    struct Target {
        std::string address; // the multicast worker listens on the group
        int port;
        const char* kind;
    };
    for (const Target& t : {Target{finder, 67, "broadcast"}, Target{"239.143.255.250", 1900, "search-answer"},
                            Target{finder, 1530, "search-answer"}})
        floods.push_back(Spawn(lan.Device(0).ns,
                               {lan.SimulatorPath(), "--raw-to", t.address + ":" + std::to_string(t.port),
                                "--raw-burst", "100000", "--raw-burst-kind", t.kind, "--quiet", "--device",
                                "id=flow" + std::to_string(t.port) + ",host=flow"},
                               "flood" + std::to_string(t.port)));
    ASSERT_TRUE(nasscout::test::WaitUntil([] { return SightingCount() > 30; }));

    StopFinder();
    EXPECT_TRUE(AllReceiveThreadsEnded());
    const std::size_t atExit = SightingCount();
    for (Process& flood : floods)
        EXPECT_EQ(0, flood.Wait(std::chrono::seconds(60)).value_or(-1)) << flood.Stderr();
    EXPECT_EQ(atExit, SightingCount());
    for (int port : {67, 1900, 1530})
        EXPECT_TRUE(Logged(Line(port, "Exit Search Device Tread , bExitSock : 1  "))) << port;
    EXPECT_NO_THROW(UdpProbe(UdpProbe::Options{67}));
    EXPECT_NO_THROW(UdpProbe(UdpProbe::Options{1900}));
}

// 100 starts, searches and stops in one process: each start's broadcast and
// multicast workers find both devices, each stop ends every receive thread,
// and threads and descriptors do not pile up.
TEST_F(LanFault, HundredCyclesOfInitSearchAndExit)
{
    const int kCycles = 100;
    const int threadsBefore = ThreadCount();
    int threadsAfterFirst = 0;
    int socketsAfterFirst = 0;
    int fdsAfterFirst = 0;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        ForgetSightings();
        StartFinder(true, m_log.prefix());
        ASSERT_TRUE(FindBothThrough(1900)) << "cycle " << cycle;
        ASSERT_TRUE(FindBothThrough(67)) << "cycle " << cycle;
        StopFinder();
        ASSERT_TRUE(AllReceiveThreadsEnded()) << "cycle " << cycle;
        if (cycle == 1) {
            // A sanitizer may start a helper thread of its own with the first thread.
            ASSERT_TRUE(nasscout::test::WaitUntil([&] { return ThreadCount() <= threadsBefore + 1; }))
                << ThreadCount() << " threads after the first stop, " << threadsBefore << " before";
            threadsAfterFirst = ThreadCount();
            socketsAfterFirst = OpenFdCount("socket:");
            fdsAfterFirst = OpenFdCount();
        }
    }
    // Receive threads are detached: the last ones may take a moment to be gone.
    EXPECT_TRUE(nasscout::test::WaitUntil([&] { return ThreadCount() <= threadsAfterFirst; }))
        << ThreadCount() << " threads, " << threadsAfterFirst << " after the first cycle";
    EXPECT_LE(OpenFdCount("socket:"), socketsAfterFirst);
    // Workers are never freed, but they share the library's one I/O service.
    EXPECT_LE(OpenFdCount(), fdsAfterFirst);
    EXPECT_FALSE(Logged("Create Search Device Work Thread Error")) << "a start found its port still taken";
}

} // namespace
