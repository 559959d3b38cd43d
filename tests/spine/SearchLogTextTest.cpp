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
#include <regex>
#include <string>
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
void ScriptedSearch(const std::string& prefix)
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
