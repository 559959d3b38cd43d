// The real nasscout-cli in this test's namespace, which has loopback only: no
// device answers, so every run lists none.
#include "CliProcess.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using std::chrono::milliseconds;
const milliseconds kLimit(30000);

// A directory for --log, removed with everything in it.
class LogDir {
  public:
    LogDir()
    {
        char pattern[] = "/tmp/nasscout-cli-test-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        m_Path = pattern;
    }
    ~LogDir()
    {
        if (DIR* dir = opendir(m_Path.c_str())) {
            while (dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.')
                    unlink((m_Path + "/" + entry->d_name).c_str());
            closedir(dir);
        }
        rmdir(m_Path.c_str());
    }
    std::string Prefix() const { return m_Path + "/"; }

  private:
    std::string m_Path;
};

// A sanitizer report at exit does not always change the exit status.
bool HasSanitizerReport(const std::string& err)
{
    return err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
}

// The library's log line written when a search starts.
const char kSearchStarted[] = "SendMessage : pdhcp is NULL ";

TEST(CliBinary, JsonOnlyOnStdoutWhileLibraryPrints)
{
    LogDir log;
    CliProcess cli({"--json", "-t", "0.3", "--log", log.Prefix()});
    EXPECT_EQ(1, cli.Finish(kLimit));
    EXPECT_EQ("[]\n", cli.Out());
    EXPECT_NE(std::string::npos, cli.Err().find(kSearchStarted)) << cli.Err();
    EXPECT_NE(std::string::npos, cli.Err().find("No devices found.\n"));
    EXPECT_FALSE(HasSanitizerReport(cli.Err())) << cli.Err();
}

// The test's namespace has loopback only: the front end says so before it searches.
const std::string kNoRouteLines =
    "nasscout-cli: No network route for 255.255.255.255: broadcast discovery cannot reach the network; "
    "connect to the local network (or add a default route) and search again.\n"
    "nasscout-cli: No network route for 239.143.255.250: multicast discovery cannot reach the network; "
    "connect to the local network (or add a default route) and search again.\n";

TEST(CliBinary, QuietDropsLibraryLines)
{
    LogDir log;
    CliProcess cli({"-jq", "-t", "0.2", "--log", log.Prefix(), "--single-address"});
    EXPECT_EQ(1, cli.Finish(kLimit));
    EXPECT_EQ("[]\n", cli.Out());
    EXPECT_EQ(kNoRouteLines + "No devices found.\n", cli.Err());
}

TEST(CliBinary, TextWithNoDevices)
{
    CliProcess cli({"--timeout=0.2"});
    EXPECT_EQ(1, cli.Finish(kLimit));
    EXPECT_EQ("", cli.Out());
    EXPECT_EQ(kNoRouteLines + "No devices found.\n", cli.Err());
}

TEST(CliBinary, UsageErrorIsOneLineAndStatusTwo)
{
    CliProcess cli({"--timeout", "soon"});
    EXPECT_EQ(2, cli.Finish(kLimit));
    EXPECT_EQ("", cli.Out());
    ASSERT_FALSE(cli.Err().empty());
    EXPECT_EQ(0u, cli.Err().rfind("nasscout-cli: ", 0));
    EXPECT_EQ(1, std::count(cli.Err().begin(), cli.Err().end(), '\n')) << cli.Err();
}

TEST(CliBinary, HelpAndVersionOnStdout)
{
    CliProcess help({"--help"});
    EXPECT_EQ(0, help.Finish(kLimit));
    EXPECT_EQ(0u, help.Out().rfind("Usage: nasscout-cli", 0)) << help.Out();
    CliProcess version({"--version"});
    EXPECT_EQ(0, version.Finish(kLimit));
    EXPECT_EQ(0u, version.Out().rfind("nasscout-cli ", 0)) << version.Out();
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
    LogDir log;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--log", log.Prefix()});
    CliProcess cli(args);
    // The search line comes after the signals are taken over.
    ASSERT_TRUE(cli.WaitForStderr(kSearchStarted, kLimit)) << cli.Err();
    cli.Signal(c.signal);
    EXPECT_EQ(c.status, cli.Finish(kLimit));
    EXPECT_EQ("", cli.Out());
    EXPECT_NE(std::string::npos, cli.Err().find(c.err)) << cli.Err();
    EXPECT_FALSE(HasSanitizerReport(cli.Err())) << cli.Err();
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliStop,
    ::testing::Values(StopCase{"WatchTerm", {"-w", "-r", "0.1"}, SIGTERM, 0, ""},
                      StopCase{"WatchJsonInt", {"--watch", "--json", "--all"}, SIGINT, 0, ""},
                      StopCase{"ListingEndsEarly", {"-t", "60"}, SIGINT, 1, "No devices found.\n"}),
    [](const ::testing::TestParamInfo<StopCase>& p) { return p.param.name; });

} // namespace
