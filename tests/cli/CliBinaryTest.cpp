// The real nasscout-cli in this test's namespace, which has loopback only: no
// device answers, so every run lists none.
#include "Process.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nasscout::test::HasSanitizerReport;
using nasscout::test::ListDirectory;
using nasscout::test::Process;
using nasscout::test::ProcessOptions;
using nasscout::test::TempDir;
using std::chrono::milliseconds;
const milliseconds kLimit(30000);

// nasscout-cli with these arguments, its output in files of its own.
Process StartCli(const std::vector<std::string>& args, const ProcessOptions& options = {})
{
    std::vector<std::string> argv{NASSCOUT_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return nasscout::test::StartProcess(argv, options);
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The library's log line written when a search starts.
const char kSearchStarted[] = "SendMessage : pdhcp is NULL ";

TEST(CliBinary, JsonOnlyOnStdoutWhileLibraryPrints)
{
    TempDir log;
    Process cli = StartCli({"--json", "-t", "0.3", "--verbose", "--log", log.prefix()});
    EXPECT_EQ(1, cli.Wait(kLimit).value_or(-1));
    EXPECT_EQ("[]\n", cli.Stdout());
    EXPECT_NE(std::string::npos, cli.Stderr().find(kSearchStarted)) << cli.Stderr();
    EXPECT_NE(std::string::npos, cli.Stderr().find("No devices found.\n"));
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
}

// The test's namespace has loopback only: the front end says so before it searches.
const std::string kNoRouteLines =
    "nasscout-cli: No network route for 255.255.255.255: broadcast discovery cannot reach the network; "
    "connect to the local network (or add a default route) and search again.\n"
    "nasscout-cli: No network route for 239.143.255.250: multicast discovery cannot reach the network; "
    "connect to the local network (or add a default route) and search again.\n";

// Quiet unless asked: -q changes nothing, and may be given twice.
TEST(CliBinary, LibraryLinesOnlyWhenVerbose)
{
    for (const std::vector<std::string>& quiet :
         {std::vector<std::string>{}, std::vector<std::string>{"-q", "--quiet"}}) {
        TempDir log;
        std::vector<std::string> args{"-j", "-t", "0.2", "--log", log.prefix(), "--single-address"};
        args.insert(args.end(), quiet.begin(), quiet.end());
        Process cli = StartCli(args);
        EXPECT_EQ(1, cli.Wait(kLimit).value_or(-1));
        EXPECT_EQ("[]\n", cli.Stdout());
        EXPECT_EQ(kNoRouteLines + "No devices found.\n", cli.Stderr());
    }
}

TEST(CliBinary, TextWithNoDevices)
{
    Process cli = StartCli({"--timeout=0.2"});
    EXPECT_EQ(1, cli.Wait(kLimit).value_or(-1));
    EXPECT_EQ("", cli.Stdout());
    EXPECT_EQ(kNoRouteLines + "No devices found.\n", cli.Stderr());
}

TEST(CliBinary, UsageErrorIsOneLineAndStatusTwo)
{
    Process cli = StartCli({"--timeout", "soon"});
    EXPECT_EQ(2, cli.Wait(kLimit).value_or(-1));
    EXPECT_EQ("", cli.Stdout());
    ASSERT_FALSE(cli.Stderr().empty());
    EXPECT_EQ(0u, cli.Stderr().rfind("nasscout-cli: ", 0));
    EXPECT_EQ(1, Count(cli.Stderr(), "\n")) << cli.Stderr();
}

// -t only times a listing: with -w it is refused like -r without -w.
TEST(CliBinary, TimeoutWithWatchIsAUsageError)
{
    Process cli = StartCli({"-t", "1", "-w"});
    EXPECT_EQ(2, cli.Wait(kLimit).value_or(-1));
    EXPECT_EQ("", cli.Stdout());
    EXPECT_EQ("nasscout-cli: --timeout does not work with --watch (see --help)\n", cli.Stderr());
}

// A target that cannot be one is the caller's mistake (2); a name the
// resolver cannot look up is not (4). The test's namespace has no name
// server it can reach, so the lookup fails at once.
struct TargetNameCase {
    const char* name;
    const char* spec;
    int status;
    const char* errPrefix;
};

std::ostream& operator<<(std::ostream& out, const TargetNameCase& c) { return out << c.name; }

class CliTargetName : public ::testing::TestWithParam<TargetNameCase> {};

TEST_P(CliTargetName, StatusSaysWhoseFault)
{
    const TargetNameCase& c = GetParam();
    Process cli = StartCli({"-t", "0", "--no-remember", "--target", c.spec});
    EXPECT_EQ(c.status, cli.Wait(kLimit).value_or(-1));
    EXPECT_EQ("", cli.Stdout());
    EXPECT_EQ(0u, cli.Stderr().rfind(c.errPrefix, 0)) << cli.Stderr();
    EXPECT_EQ(1, Count(cli.Stderr(), "\n")) << cli.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Cli, CliTargetName,
                         ::testing::Values(TargetNameCase{"UnresolvableNameIsStatusFour", "nas.invalid", 4,
                                                          "nasscout-cli: cannot resolve nas.invalid: "},
                                           TargetNameCase{"MalformedSpecIsAUsageError", "nas;rm", 2,
                                                          "nasscout-cli: --target nas;rm: "},
                                           TargetNameCase{
                                               "MistypedAddressIsAUsageError", "10.231.7", 2,
                                               "nasscout-cli: --target 10.231.7: not an IPv4 address"}),
                         [](const ::testing::TestParamInfo<TargetNameCase>& p) { return p.param.name; });

// --known as a script reads it: rows only, with --no-legend.
TEST(CliBinary, KnownTableWithoutLegend)
{
    TempDir state;
    ASSERT_EQ(0, mkdir((state.prefix() + "nasscout").c_str(), 0700));
    std::ofstream(state.prefix() + "nasscout/devices.json")
        << R"({"devices": [{"address": "10.231.0.5", "id": "id-5", "host": "nas1", "product": "NX-200",)"
           R"( "maker": "ZORVA", "last_seen": "2026-12-18T16:00:00Z"}]})";
    // Each test case runs as a process of its own: the child inherits this.
    ASSERT_EQ(0, setenv("XDG_STATE_HOME", state.prefix().c_str(), 1));
    ASSERT_EQ(0, setenv("TZ", "UTC", 1));
    Process plain = StartCli({"--known"});
    EXPECT_EQ(0, plain.Wait(kLimit).value_or(-1)) << plain.Stderr();
    EXPECT_EQ("Host name  IP address  Device type  Maker  Last seen\n"
              "nas1       10.231.0.5  NX-200       ZORVA  2026-12-18 16:00:00\n",
              plain.Stdout());
    Process bare = StartCli({"--known", "--no-legend"});
    EXPECT_EQ(0, bare.Wait(kLimit).value_or(-1)) << bare.Stderr();
    EXPECT_EQ("nas1  10.231.0.5  NX-200  ZORVA  2026-12-18 16:00:00\n", bare.Stdout());
}

TEST(CliBinary, HelpAndVersionOnStdout)
{
    Process help = StartCli({"--help"});
    EXPECT_EQ(0, help.Wait(kLimit).value_or(-1));
    EXPECT_EQ(0u, help.Stdout().rfind("Usage: nasscout-cli", 0)) << help.Stdout();
    Process version = StartCli({"--version"});
    EXPECT_EQ(0, version.Wait(kLimit).value_or(-1));
    EXPECT_EQ(0u, version.Stdout().rfind("nasscout-cli ", 0)) << version.Stdout();
}

// --log is checked before the search: a directory that is missing or cannot
// be written in is a usage error, said in one line.
struct LogTargetCase {
    const char* name;
    const char* prefix; // below the test's directory
    const char* errorPart;
};

std::ostream& operator<<(std::ostream& out, const LogTargetCase& c) { return out << c.name; }

class CliLogTarget : public ::testing::TestWithParam<LogTargetCase> {};

TEST_P(CliLogTarget, BadDirectoryIsAUsageError)
{
    TempDir log;
    const LogTargetCase& c = GetParam();
    int file = open((log.prefix() + "file").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    close(file);
    Process cli = StartCli({"-t", "0", "--log", log.prefix() + c.prefix});
    EXPECT_EQ(2, cli.Wait(kLimit).value_or(-1));
    EXPECT_EQ("", cli.Stdout());
    EXPECT_EQ(0u, cli.Stderr().rfind("nasscout-cli: --log: ", 0)) << cli.Stderr();
    EXPECT_NE(std::string::npos, cli.Stderr().find(c.errorPart)) << cli.Stderr();
    EXPECT_EQ(1, Count(cli.Stderr(), "\n")) << cli.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Cli, CliLogTarget,
                         ::testing::Values(LogTargetCase{"MissingDirectory", "missing/", "no directory"},
                                           LogTargetCase{"MissingDirectoryOfAPrefix", "missing/run-",
                                                         "no directory"},
                                           LogTargetCase{"FileAsDirectory", "file/", "not a directory"}),
                         [](const ::testing::TestParamInfo<LogTargetCase>& p) { return p.param.name; });

TEST(CliBinary, UnwritableLogDirectoryIsAUsageError)
{
    TempDir log;
    ProcessOptions setup;
    // Root writes anywhere: the directory is tried as an ordinary user instead.
    if (geteuid() == 0) {
        setup.user = 65534;
        ASSERT_EQ(0, chmod(log.prefix().c_str(), 0755));
    } else {
        ASSERT_EQ(0, chmod(log.prefix().c_str(), 0555));
    }
    Process cli = StartCli({"-t", "0", "--log", log.prefix()}, setup);
    int status = cli.Wait(kLimit).value_or(-1);
    chmod(log.prefix().c_str(), 0700);
    EXPECT_EQ(2, status) << cli.Stderr();
    EXPECT_EQ("nasscout-cli: --log: cannot write in " + log.prefix() + " (Permission denied) (see --help)\n",
              cli.Stderr());
}

// A directory named without its trailing "/" is that directory: the file used
// to land beside it, named after it.
TEST(CliBinary, LogDirectoryWithoutTrailingSlash)
{
    TempDir log;
    std::string directory = log.prefix() + "logs";
    ASSERT_EQ(0, mkdir(directory.c_str(), 0755));
    Process cli = StartCli({"-t", "0", "--log", directory});
    EXPECT_EQ(1, cli.Wait(kLimit).value_or(-1));
    std::vector<std::string> inside = ListDirectory(directory), beside = ListDirectory(log.prefix());
    ASSERT_EQ(1u, inside.size()) << cli.Stderr();
    EXPECT_NE(std::string::npos, inside[0].find("-SearchDeviceLog.txt")) << inside[0];
    EXPECT_EQ((std::vector<std::string>{"logs"}), beside);
}

// The log's directory goes away while the search runs: said once, and the
// search goes on.
TEST(CliBinary, LaterLogWriteFailureIsSaidOnce)
{
    TempDir log;
    std::string directory = log.prefix() + "logs/";
    ASSERT_EQ(0, mkdir(directory.c_str(), 0755));
    Process cli = StartCli({"-w", "-r", "0.1", "--log", directory});
    // The start banner is written before the first search.
    ASSERT_TRUE(
        nasscout::test::WaitUntil([&] { return !ListDirectory(directory).empty(); }, milliseconds(5000)))
        << cli.Stderr();
    ASSERT_EQ(1u, ListDirectory(directory).size());
    // Moved away in one step: a rescan's line may open the file again at any
    // moment, so emptying the directory and then removing it can fail.
    const std::string gone = log.prefix() + "gone";
    ASSERT_EQ(0, rename(log.prefix().append("logs").c_str(), gone.c_str()));
    const std::string said = "nasscout-cli: cannot write the search log " + directory;
    ASSERT_TRUE(cli.WaitForStderr(said, kLimit)) << cli.Stderr();
    // Several rescans later, each of them logging a line that is lost.
    cli.WaitForStderr("never said", milliseconds(800));
    cli.Signal(SIGTERM);
    EXPECT_EQ(0, cli.Wait(kLimit).value_or(-1));
    EXPECT_EQ(1u, Count(cli.Stderr(), said)) << cli.Stderr();
    EXPECT_NE(std::string::npos, cli.Stderr().find("(No such file or directory); the search goes on\n"))
        << cli.Stderr();
}

// Results that cannot be written are no success.
struct LostResultsCase {
    const char* name;
    std::vector<std::string> args;
};

std::ostream& operator<<(std::ostream& out, const LostResultsCase& c) { return out << c.name; }

class CliLostResults : public ::testing::TestWithParam<LostResultsCase> {};

TEST_P(CliLostResults, FullDiskIsStatusThree)
{
    ProcessOptions setup;
    setup.stdoutPath = "/dev/full";
    Process cli = StartCli(GetParam().args, setup);
    EXPECT_EQ(3, cli.Wait(kLimit).value_or(-1));
    // With --all the DNS-SD source says, at a moment of its own, that there is no daemon.
    std::string said;
    std::istringstream lines(cli.Stderr());
    for (std::string line; std::getline(lines, line);)
        if (line.find("DNS-SD devices are listed") == std::string::npos)
            said += line + "\n";
    EXPECT_EQ(kNoRouteLines + "nasscout-cli: cannot write the results: No space left on device\n", said)
        << cli.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Cli, CliLostResults,
                         ::testing::Values(LostResultsCase{"Json", {"-j", "-t", "0.1"}},
                                           LostResultsCase{"JsonAll", {"--json", "--all", "-t", "0"}}),
                         [](const ::testing::TestParamInfo<LostResultsCase>& p) { return p.param.name; });

TEST(CliBinary, HelpToAFullDiskIsStatusThree)
{
    ProcessOptions setup;
    setup.stdoutPath = "/dev/full";
    Process cli = StartCli({"--help"}, setup);
    EXPECT_EQ(3, cli.Wait(kLimit).value_or(-1));
    EXPECT_EQ("nasscout-cli: cannot write the results: No space left on device\n", cli.Stderr());
}

struct StopCase {
    const char* name;
    std::vector<std::string> args;
    int signal;
    int status;
    const char* err; // what stderr holds besides the library's lines
};

std::ostream& operator<<(std::ostream& out, const StopCase& c) { return out << c.name; }

class CliStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(CliStop, SignalEndsCleanly)
{
    const StopCase& c = GetParam();
    TempDir log;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--verbose", "--log", log.prefix()});
    Process cli = StartCli(args);
    // The search line comes after the signals are taken over.
    ASSERT_TRUE(cli.WaitForStderr(kSearchStarted, kLimit)) << cli.Stderr();
    cli.Signal(c.signal);
    EXPECT_EQ(c.status, cli.Wait(kLimit).value_or(-1));
    EXPECT_EQ("", cli.Stdout());
    EXPECT_NE(std::string::npos, cli.Stderr().find(c.err)) << cli.Stderr();
    EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliStop,
    ::testing::Values(StopCase{"WatchTerm", {"-w", "-r", "0.1"}, SIGTERM, 0, ""},
                      StopCase{"WatchJsonInt", {"--watch", "--json", "--all"}, SIGINT, 0, ""},
                      StopCase{"ListingEndsEarly", {"-t", "60"}, SIGINT, 1, "No devices found.\n"},
                      StopCase{"ListingEndsEarlyOnTerm", {"-t", "60"}, SIGTERM, 1, "No devices found.\n"},
                      StopCase{"WatchHangUp", {"-w"}, SIGHUP, 0, ""},
                      StopCase{"ListingEndsEarlyOnHangUp", {"-t", "60"}, SIGHUP, 1, "No devices found.\n"}),
    [](const ::testing::TestParamInfo<StopCase>& p) { return p.param.name; });

} // namespace
