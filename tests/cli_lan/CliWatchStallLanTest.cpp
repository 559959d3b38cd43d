// nasscout-cli --watch writing into a pipe whose reader stalls or goes away,
// and the stop signals around it: a flood while nobody reads keeps the memory
// flat and SIGTERM still ends the run; a reader that leaves ends it; SIGHUP
// stops like SIGTERM, with the final write of the remembered devices, unless
// it was ignored at start; a remembered-devices file that blocks does not
// outlast a stop signal.
#include "CliLan.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

using namespace nasscout::lan;
using namespace clilan;

namespace {

const std::chrono::seconds kLimit(10); // the kit's usual wait for an end

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif

// A FIFO in the LAN's work folder as nasscout-cli's stdout, its reader this
// test: held open, read only when asked, as a `| reader` that was stopped.
class StdoutFifo {
  public:
    explicit StdoutFifo(const std::string& name) : m_Path(LanEnv::Get().WorkDir() + "/" + name)
    {
        if (mkfifo(m_Path.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo " + m_Path);
        // Opened first, so that the program's open for writing does not wait.
        m_nRead = open(m_Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_nRead < 0)
            throw std::runtime_error("open " + m_Path);
    }
    ~StdoutFifo() { CloseReader(); }
    const std::string& Path() const { return m_Path; }
    // What is in the pipe now.
    std::string Drain()
    {
        std::string text;
        char buffer[65536];
        for (ssize_t got; (got = read(m_nRead, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }
    // Reads until a whole line came, at most 15 s.
    std::string FirstLine()
    {
        std::string text;
        nasscout::test::WaitUntil(
            [&] {
                text += Drain();
                return text.find('\n') != std::string::npos;
            },
            std::chrono::seconds(15));
        return text.substr(0, text.find('\n'));
    }
    void CloseReader()
    {
        if (m_nRead >= 0)
            close(m_nRead);
        m_nRead = -1;
    }

  private:
    std::string m_Path;
    int m_nRead = -1;
};

Process StartCliInto(const StdoutFifo& fifo, const std::vector<std::string>& args, const std::string& label)
{
    std::vector<std::string> argv{NASSCOUT_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--verbose", "--log", LanEnv::Get().WorkDir() + "/"});
    nasscout::test::ProcessOptions options;
    options.stdoutPath = fifo.Path();
    options.stderrPath = LanEnv::Get().WorkDir() + "/" + label + ".stderr";
    Process cli = nasscout::test::StartProcess(argv, options);
    EXPECT_TRUE(cli.WaitForStderr(kSearchStarted, std::chrono::seconds(15))) << cli.Stderr();
    return cli;
}

long ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// K search answers to the group, each of another device, all from device
// host 0's one address.
void Burst(int round, int k)
{
    const LanEnv& lan = LanEnv::Get();
    Process sender = Spawn(lan.Device(0).ns,
                           {lan.SimulatorPath(), "--raw-to", "239.143.255.250:1900", "--raw-burst",
                            std::to_string(k), "--quiet", "--device",
                            "id=flood" + std::to_string(round) + ",host=flood" + std::to_string(round)},
                           "burst" + std::to_string(round));
    ASSERT_EQ(0, sender.Wait(std::chrono::seconds(60)).value_or(-1)) << sender.Stderr();
}

std::string MemoryFile() { return std::string(std::getenv("XDG_STATE_HOME")) + "/nasscout/devices.json"; }

// The reader stops: what waits is one event per device, however long the
// flood; SIGTERM ends the run all the same.
TEST(CliWatchStall, StalledReaderKeepsMemoryFlatAndSigtermEnds)
{
    StdoutFifo fifo("stalled.fifo");
    // Without --verbose: a log line per answer would slow the receive threads
    // until the receive buffer drops most of the flood.
    nasscout::test::ProcessOptions options;
    options.stdoutPath = fifo.Path();
    options.stderrPath = LanEnv::Get().WorkDir() + "/cli-stalled.stderr";
    Process cli = nasscout::test::StartProcess({NASSCOUT_CLI_PATH, "-w", "-j", "-a"}, options);
    // Bursts the receive buffer holds whole (a bigger one would mostly be
    // dropped before the registry), one after the other. The first line read
    // says the watch is on; from then on nobody reads.
    const int kRounds = 40;
    const int kPerRound = 2000;
    bool watching = false;
    for (int attempt = 0; attempt < 50 && !watching; ++attempt) {
        Burst(-1, 100);
        watching =
            nasscout::test::WaitUntil([&] { return !fifo.Drain().empty(); }, std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(watching) << cli.Stderr();
    Burst(0, kPerRound);
    // By now the pipe is full: its 64 KiB hold about 200 of these lines.
    const long before = ResidentKiB(cli.Pid());
    for (int round = 1; round < kRounds; ++round)
        Burst(round, kPerRound);
    const long after = ResidentKiB(cli.Pid());
    std::printf("stalled reader: VmRSS %ld KiB after the first %d answers, %ld KiB after %d\n", before,
                kPerRound, after, kRounds * kPerRound);
    RecordProperty("rss_before_kib", static_cast<int>(before));
    RecordProperty("rss_after_kib", static_cast<int>(after));
    ASSERT_GT(before, 0);
    // Unmerged, each answer's line waited in memory: over 300 bytes each, some
    // 25 MB for these; merged, one per address. Under a sanitizer the resident
    // size is mostly its own: AddressSanitizer keeps freed memory in a
    // quarantine of up to 256 MB, so the figure is only recorded there.
    if (!kSanitized) {
        EXPECT_LT(after - before, 8 * 1024) << cli.Stderr();
    }

    const auto signalled = std::chrono::steady_clock::now();
    cli.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), cli.Wait(kLimit)) << cli.Stderr();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    std::printf("stalled reader: SIGTERM to exit %.3f s\n", took);
    RecordProperty("sigterm_to_exit_ms", static_cast<int>(took * 1000));
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
    EXPECT_EQ(std::string::npos, cli.Stderr().find("cannot write")) << cli.Stderr();
    // Whatever the pipe holds is whole lines.
    const std::string held = fifo.Drain();
    ASSERT_FALSE(held.empty());
    EXPECT_EQ('\n', held.back());
    for (const std::string& line : Lines(held))
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
}

// `nasscout-cli -w | head -1`: once the reader is gone the run ends, quietly
// and with status 0, without waiting for another change.
TEST(CliWatchStall, ReaderGoneEndsTheWatch)
{
    // It answers the first search: only a device that answered is remembered.
    Process sim = StartDevice(0, Speaking(kZorva, "broadcast+multicast"));
    StdoutFifo fifo("head.fifo");
    Process cli = StartCliInto(fifo, {"-w"}, "cli-head");
    const std::string first = fifo.FirstLine();
    EXPECT_EQ(0u, first.rfind("+\t" + kZorva.host + "\t", 0)) << first << cli.Stderr();
    const auto closed = std::chrono::steady_clock::now();
    fifo.CloseReader();
    EXPECT_EQ(std::optional<int>(0), cli.Wait(kLimit)) << cli.Stderr();
    std::printf("reader gone: exit after %.3f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count());
    EXPECT_EQ(std::string::npos, cli.Stderr().find("cannot write")) << cli.Stderr();
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
    // The run still ended as a stop does: the device is remembered.
    EXPECT_NE(std::string::npos, nasscout::test::ReadFile(MemoryFile()).find(kZorva.id));
}

// The terminal closed: SIGHUP ends the watch with status 0 and the final write
// of the remembered devices.
TEST(CliWatchStall, SighupStopsWithTheFinalWrite)
{
    Process sim = StartDevice(0, Speaking(kZorva, "broadcast+multicast"));
    Process cli = StartWatching({"-w"});
    ASSERT_TRUE(WaitForStdout(cli, "+\t" + kZorva.host + "\t")) << Outputs(cli);
    cli.Signal(SIGHUP);
    EXPECT_EQ(std::optional<int>(0), cli.Wait(kLimit)) << Outputs(cli);
    EXPECT_NE(std::string::npos, nasscout::test::ReadFile(MemoryFile()).find(kZorva.id));
}

// Under nohup SIGHUP stays ignored: the watch goes on and still prints a
// device that comes afterwards.
TEST(CliWatchStall, IgnoredSighupKeepsWatching)
{
    Process cli =
        Spawn("", {"nohup", NASSCOUT_CLI_PATH, "-w", "--verbose", "--log", LanEnv::Get().WorkDir() + "/"},
              "cli-nohup");
    ASSERT_TRUE(cli.WaitForStderr(kSearchStarted, std::chrono::seconds(15))) << Outputs(cli);
    cli.Signal(SIGHUP);
    Process sim = StartDevice(0, Speaking(kZorva, "notify"));
    ASSERT_TRUE(WaitForStdout(cli, "+\t" + kZorva.host + "\t")) << Outputs(cli);
    EXPECT_TRUE(cli.Running());
    cli.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), cli.Wait(kLimit)) << Outputs(cli);
}

// A FIFO where the remembered devices belong: it is opened while a stop
// signal still ends the process (whether the file is then read or set aside).
TEST(CliWatchStall, SigtermEndsTheRunWhileTheMemoryFileBlocks)
{
    const std::string path = MemoryFile();
    mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    Process cli = StartCli({"-w"}, "cli-fifo-memory");
    auto waitingOnFifo = [&] {
        return nasscout::test::ReadFile("/proc/" + std::to_string(cli.Pid()) + "/wchan") ==
                   "wait_for_partner" ||
               cli.Stderr().find("devices.json") != std::string::npos;
    };
    nasscout::test::WaitUntil(waitingOnFifo, std::chrono::seconds(15));
    cli.Signal(SIGTERM);
    const std::optional<int> status = cli.Wait(kLimit);
    EXPECT_TRUE(status.has_value()) << Outputs(cli);
    std::printf("memory file FIFO: SIGTERM gives status %d\n", status.value_or(-1));
    unlink(path.c_str());
}

} // namespace
