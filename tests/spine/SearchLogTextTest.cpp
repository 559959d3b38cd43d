// The search log's text over a scripted search, held against a golden copy
// with the times masked: the file's bytes and the standard-output echo.
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceOpt.h"
#include "SearchDeviceThread/SearchDeviceBroadcastThread.h"
#include "SearchDeviceThread/SearchDeviceMulticastThread.h"
#include "ShowLog/ShowLog.h"
#include "SimWire.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace SearchDeviceShowLog;
using nasscout::test::ReadFile;
using nasscout::test::TempDir;

namespace {

int IgnoringCallback(void*, int) { return 0; }

// Each CR LF line with its time stamp replaced by a fixed text.
std::string MaskTimes(const std::string& text)
{
    static const std::regex after(R"(\*\[\d\d::\d\d:\d\d:\d\d\]$)");
    static const std::regex before(R"(^\[--\d\d:\d\d:\d\d(\.\d+)?--\]\*)");
    std::string masked;
    std::string::size_type from = 0;
    while (from < text.size()) {
        std::string::size_type end = text.find("\r\n", from);
        std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        line = std::regex_replace(line, after, "*[DD::HH:MM:SS]");
        line = std::regex_replace(line, before, "[--HH:MM:SS.UUUUUU--]*");
        masked += line;
        if (end == std::string::npos)
            break;
        masked += "\r\n";
        from = end + 2;
    }
    return masked;
}

void Hand(CSearchDeviceThread& worker, const std::string& datagram, std::string from)
{
    std::vector<char> buffer(1025, '\0'); // the receive loop's buffer: the datagram, then a zero
    datagram.copy(buffer.data(), datagram.size());
    worker.HandleReceiveInfo(buffer.data(), static_cast<int>(datagram.size()), from);
}

// A search as the library logs it, on one thread so that the order is fixed:
// the searches, answers and notices through the real workers' handlers (no
// socket), a second configuration, the exit and a line after it.
void ScriptedSearch(const std::string& prefix, bool lineAfterExit = true)
{
    nasscout::sim::SimDevice zorva;
    zorva.id = "zorva%s-01"; // a '%' of the device's stays as it is
    zorva.host = "nas";
    nasscout::sim::SimDevice nebro = zorva;
    nebro.id = "nebro-02";
    nebro.maker = "NEBRO5";
    nebro.host = "store";

    io_log_init(true, prefix.c_str());
    CSearchDeviceClient::SetResultCallback(&IgnoringCallback);
    SendMessageToDevice(nullptr);
    SendMessageToAddress("not an address", nullptr);
    SendMessageToAddress("10.231.0.7", nullptr);

    CSearchDeviceMulticastThread multicast;
    CSearchDeviceBroadcastThread broadcast;
    const nasscout::sim::BroadcastPacket reply = nasscout::sim::BroadcastReply(zorva);
    const std::string replyBytes(reply.begin(), reply.end());
    for (int round = 0; round < 2; ++round) {
        Hand(multicast, nasscout::sim::SearchAnswer(zorva, "10.231.0.11"), "10.231.0.11");
        Hand(multicast, nasscout::sim::SearchAnswer(zorva, "10.231.0.11"), "10.231.0.11");
        Hand(multicast, nasscout::sim::Notify(nebro, "10.231.0.12", true), "10.231.0.12");
        Hand(broadcast, replyBytes, "10.231.0.11");
        Hand(broadcast, replyBytes, "10.231.0.11");
        Hand(broadcast, std::string(nasscout::sim::kBroadcastLength, 'x'), "10.231.0.13");
        io_printf_time("timed %d", round);
        io_log("SearchLogTextTest.cpp", "ScriptedSearch", 80 + round, "tagged");
        if (round == 0)
            io_log_init(true, prefix.c_str());
    }
    Hand(multicast, nasscout::sim::Notify(nebro, "10.231.0.12", false), "10.231.0.12");
    search_dll_exit();
    if (lineAfterExit)
        io_printf("after exit %d%%", 100);
}

const std::string kGolden = NASSCOUT_GOLDEN_DIR;

} // namespace

// Regenerate with NASSCOUT_WRITE_GOLDEN=1, only from a writer known to be right.
TEST(SearchLogText, ScriptedSearchWritesTheGoldenLinesInFileAndOnStandardOutput)
{
    TempDir dir;
    ::testing::internal::CaptureStdout();
    ScriptedSearch(dir.prefix());
    const std::string echo = MaskTimes(::testing::internal::GetCapturedStdout());
    const std::string path = io_log_file_path();
    io_log_init(false, nullptr);
    const std::string file = MaskTimes(ReadFile(path));

    if (std::getenv("NASSCOUT_WRITE_GOLDEN") != nullptr) {
        std::ofstream(kGolden + "/search-log.txt", std::ios::binary) << file;
        std::ofstream(kGolden + "/search-log-stdout.txt", std::ios::binary) << echo;
        GTEST_SKIP() << "golden copies written to " << kGolden;
    }
    EXPECT_EQ(ReadFile(kGolden + "/search-log.txt"), file);
    EXPECT_EQ(ReadFile(kGolden + "/search-log-stdout.txt"), echo);
}

namespace {

// How a process ends its search: returning through exit, or search_dll_exit
// and then gone at once (no exit handlers), as a program killed right after
// stopping the library would be.
struct EndingCase {
    const char* name;
    bool throughExit;
};

std::ostream& operator<<(std::ostream& out, const EndingCase& c) { return out << c.name; }

[[noreturn]] void End(const EndingCase& c)
{
    if (c.throughExit)
        std::exit(0);
    search_dll_exit();
    std::_Exit(0);
}

class SearchLogEnding : public ::testing::TestWithParam<EndingCase> {
  protected:
    TempDir dir;
    std::string LogPath() const
    {
        for (const std::string& name : nasscout::test::ListDirectory(dir.path()))
            return dir.prefix() + name;
        return "";
    }
};

} // namespace

TEST_P(SearchLogEnding, ScriptedSearchReachesTheFileWhole)
{
    const EndingCase c = GetParam();
    EXPECT_EXIT(
        {
            if (std::freopen("/dev/null", "w", stdout) == nullptr)
                std::_Exit(2);
            // Through exit the last line comes after search_dll_exit, so only
            // the exit handler can write it.
            ScriptedSearch(dir.prefix(), c.throughExit);
            if (c.throughExit)
                std::exit(0);
            std::_Exit(0); // the script ended with search_dll_exit
        },
        ::testing::ExitedWithCode(0), "");
    std::string golden = ReadFile(kGolden + "/search-log.txt");
    if (!c.throughExit) // without the line after search_dll_exit
        golden.erase(golden.rfind("after exit"));
    EXPECT_EQ(golden, MaskTimes(ReadFile(LogPath())));
}

// Receive threads log at once: every line reaches the file whole, each
// thread's in its order.
TEST_P(SearchLogEnding, ConcurrentLinesAllReachTheFileWholeAndInOrder)
{
    const EndingCase c = GetParam();
    const int kThreads = 4, kLines = 3000;
    EXPECT_EXIT(
        {
            if (std::freopen("/dev/null", "w", stdout) == nullptr)
                std::_Exit(2);
            io_log_init(true, dir.prefix().c_str());
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([t] {
                    for (int i = 0; i < kLines; ++i)
                        io_printf("SendThread %d : line %d of a receive thread  ", t, i);
                });
            for (std::thread& thread : threads)
                thread.join();
            End(c);
        },
        ::testing::ExitedWithCode(0), "");
    std::vector<std::string> lines = nasscout::test::SplitCrLf(ReadFile(LogPath()));
    const std::size_t banners = c.throughExit ? 1 : 2;
    ASSERT_EQ(static_cast<std::size_t>(kThreads * kLines) + banners, lines.size());
    EXPECT_EQ("------Start Log System-------", lines.front());
    if (!c.throughExit) {
        EXPECT_EQ("------Exit Log System-------", lines.back());
    }
    static const std::regex line(
        R"(SendThread (\d) : line (\d+) of a receive thread  \*\[\d\d::\d\d:\d\d:\d\d\])");
    std::vector<int> next(kThreads, 0);
    for (std::size_t i = 1; i < 1 + static_cast<std::size_t>(kThreads * kLines); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, line)) << lines[i];
        const int thread = std::stoi(m[1].str());
        ASSERT_EQ(next[static_cast<std::size_t>(thread)]++, std::stoi(m[2].str())) << lines[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, SearchLogEnding,
                         ::testing::Values(EndingCase{"ThroughExit", true},
                                           EndingCase{"SearchDllExit", false}),
                         [](const ::testing::TestParamInfo<EndingCase>& p) {
                             return std::string(p.param.name);
                         });
