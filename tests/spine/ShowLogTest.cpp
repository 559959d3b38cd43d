/*
 * Checks the dated log file and its standard-output echo through the log's free functions, whose
 * configuration outlives each call. The typical test configures the log with a prefix in a fresh
 * temporary folder, captures standard output around the logging calls, then flushes and compares
 * the file's CR LF lines with what was echoed. A successful configuration writes a start banner
 * first, so expected line counts include it and the first message sits at index 1. Tests that read
 * the file without flushing do so to check what has reached it on its own.
 */
#include "ShowLog/ShowLog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <ostream>
#include <regex>
#include <string>
#include <thread>

using namespace SearchDeviceShowLog;
using nasscout::test::FileExists;
using nasscout::test::ReadFile;
using nasscout::test::SplitCrLf;
using nasscout::test::TempDir;

namespace {

// Builds the expected name from the local date at the moment of the call, so a test running across
// midnight can expect a different file than the log opened. tm_year counts from 1900 and tm_mon
// from 0: parts of 124, 2 and 5 give 2024-03-05.
std::string TodaysFileName()
{
    time_t now = time(nullptr);
    struct tm parts {};
    localtime_r(&now, &parts);
    char name[64];
    snprintf(name, sizeof name, "%04d-%02d-%02d-SearchDeviceLog.txt", parts.tm_year + 1900, parts.tm_mon + 1,
             parts.tm_mday);
    return name;
}

// The log file as it stands once the lines waiting for their batch are written.
std::string LoggedText()
{
    // Without this, a line still waiting for its batch would be absent from the text and the line
    // counts would come out short.
    io_log_flush();
    return ReadFile(io_log_file_path());
}

// Group 1 is the message with its trailing blanks, group 2 the day of the month, and groups 3 to 5
// the hour, minute and second.
const std::regex kStampedLine(R"((.*)\*\[(\d\d)::(\d\d):(\d\d):(\d\d)\])");

class SearchLog : public ::testing::Test {
  protected:
    // The configuration would otherwise carry over into the next test; switching off here also
    // comes before dir is destroyed, since members outlive TearDown.
    void TearDown() override { io_log_init(false, nullptr); }
    TempDir dir;
};

} // namespace

TEST_F(SearchLog, PrefixWithSeparatorNamesTheDatedFileInsideTheFolder)
{
    ASSERT_EQ(1, io_log_init(true, dir.prefix().c_str()));
    std::string path = dir.prefix() + TodaysFileName();
    EXPECT_EQ(path, io_log_file_path());
    // 10 characters of date, a dash and the 19 of SearchDeviceLog.txt; the path length limit
    // tested further down counts on this 30.
    EXPECT_EQ(30u, TodaysFileName().size());
    // Read without a flush: the banner must be in the file by the time io_log_init returns.
    EXPECT_EQ("------Start Log System-------\r\n", ReadFile(path));
}

TEST_F(SearchLog, PrefixWithoutSeparatorIsGluedToTheName)
{
    std::string prefix = dir.path() + "/logs";
    ASSERT_EQ(1, io_log_init(true, prefix.c_str()));
    EXPECT_TRUE(FileExists(prefix + TodaysFileName()));
}

TEST_F(SearchLog, LineIsMessageAsteriskStampAndCrLfInFileAndOnStandardOutput)
{
    io_log_init(true, dir.prefix().c_str());
    ::testing::internal::CaptureStdout();
    // The argument holds a %s of its own, which must come out unchanged: formatted text must not
    // be used as a format again.
    EXPECT_EQ(1, io_printf("SendThread %d : Wait %s  ", 67, "100%s of"));
    std::string out = ::testing::internal::GetCapturedStdout();

    std::vector<std::string> lines = SplitCrLf(LoggedText());
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("------Start Log System-------", lines[0]);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[1], m, kStampedLine)) << lines[1];
    EXPECT_EQ("SendThread 67 : Wait 100%s of  ", m[1].str());
    time_t now = time(nullptr);
    struct tm parts {};
    localtime_r(&now, &parts);
    // Only the day is compared, because the clock is read again after the line was stamped and the
    // seconds may have moved on.
    EXPECT_EQ(parts.tm_mday, std::stoi(m[2].str()));
    EXPECT_EQ(lines[1] + "\r\n", out);
}

struct BoundCase {
    // The message length, and the value io_printf must return for it: 1 for logged, 0 for refused.
    std::size_t length;
    int result;
};

std::ostream& operator<<(std::ostream& out, const BoundCase& c) { return out << c.length << " characters"; }

class SearchLogBound : public SearchLog, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(SearchLogBound, MessageIsLoggedWholeOrNotAtAll)
{
    io_log_init(true, dir.prefix().c_str());
    std::string message(GetParam().length, 'm');
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(GetParam().result, io_printf("%s", message.c_str()));
    std::string out = ::testing::internal::GetCapturedStdout();
    std::vector<std::string> lines = SplitCrLf(LoggedText());
    if (GetParam().result == 1) {
        ASSERT_EQ(2u, lines.size());
        // The stamp adds 15 characters: two for the asterisk and opening bracket, 12 for
        // DD::HH:MM:SS, one for the closing bracket. The longest accepted message, 1005, therefore
        // makes a line of 1022 with CR LF, and 1006 is refused rather than cut.
        EXPECT_EQ(GetParam().length + 15, lines[1].size()); // 17 with CR LF
        EXPECT_EQ(0u, lines[1].find(message));
    } else {
        EXPECT_EQ(1u, lines.size());
        EXPECT_EQ("", out);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, SearchLogBound,
                         ::testing::Values(BoundCase{1, 1}, BoundCase{1005, 1}, BoundCase{1006, 0},
                                           BoundCase{1022, 0}, BoundCase{1023, 0}, BoundCase{5000, 0}),
                         [](const ::testing::TestParamInfo<BoundCase>& p) {
                             return "Length" + std::to_string(p.param.length);
                         });

TEST_F(SearchLog, EmptyMessageAndNullFormatAreNotLogged)
{
    io_log_init(true, dir.prefix().c_str());
    // The format is not empty here, only its result, so the check has to come after formatting.
    EXPECT_EQ(0, io_printf("%s", ""));
    EXPECT_EQ(0, io_printf(nullptr));
    EXPECT_EQ(0, io_printf_time(nullptr));
    EXPECT_EQ(1u, SplitCrLf(LoggedText()).size());
}

TEST_F(SearchLog, MissingFolderStillEchoesAndReportsTheLine)
{
    std::string prefix = dir.path() + "/missing/";
    // The result tells that the log is configured, not that its file could be opened.
    EXPECT_EQ(1, io_log_init(true, prefix.c_str()));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(1, io_printf("hello"));
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(hello\*\[\d\d::\d\d:\d\d:\d\d\]\r\n)"))) << out;
    EXPECT_FALSE(FileExists(dir.path() + "/missing"));
}

// The log stays silent about a lost line, but keeps the reason for a caller who asks.
TEST_F(SearchLog, FailedWriteIsKeptForTheCallerUntilReconfigured)
{
    ASSERT_EQ(1, io_log_init(true, dir.prefix().c_str()));
    EXPECT_EQ(1, io_log("a", "b", 1, "written"));
    EXPECT_EQ(0, io_log_write_error());

    std::string prefix = dir.path() + "/missing/";
    ASSERT_EQ(1, io_log_init(true, prefix.c_str()));
    EXPECT_EQ(ENOENT, io_log_write_error()); // the start banner
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(1, io_printf("still echoed"));
    EXPECT_NE("", ::testing::internal::GetCapturedStdout());
    // A later line that is echoed successfully does not clear the stored error.
    EXPECT_EQ(ENOENT, io_log_write_error());

    ASSERT_EQ(1, io_log_init(true, dir.prefix().c_str()));
    EXPECT_EQ(0, io_log_write_error());
}

TEST_F(SearchLog, SilentWhenSwitchedOffOrWithoutPrefix)
{
    // Round 0 switches off with a usable prefix, round 1 switches on without one; both must leave
    // the log silent, the exit banner included.
    for (int round = 0; round < 2; ++round) {
        int configured = round == 0 ? io_log_init(false, dir.prefix().c_str()) : io_log_init(true, nullptr);
        EXPECT_EQ(0, configured);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(0, io_printf("hello"));
        EXPECT_EQ(0, io_printf_time("hello"));
        EXPECT_EQ(0, io_log("a", "b", 1, "c"));
        io_log_exit();
        EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    }
    EXPECT_FALSE(FileExists(dir.prefix() + TodaysFileName()));
}

TEST_F(SearchLog, ReconfiguringSwitchesAnEarlierLogOff)
{
    io_log_init(true, dir.prefix().c_str());
    io_log_init(false, dir.prefix().c_str());
    EXPECT_EQ(0, io_printf("hello"));
    EXPECT_EQ(1u, SplitCrLf(ReadFile(dir.prefix() + TodaysFileName())).size());
}

TEST_F(SearchLog, ConfiguringTwiceAppendsASecondBanner)
{
    io_log_init(true, dir.prefix().c_str());
    io_printf("between");
    io_log_init(true, dir.prefix().c_str());
    // The waiting line must be written ahead of the second banner, and the second configuration
    // must append, not truncate.
    std::vector<std::string> lines = SplitCrLf(LoggedText());
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("------Start Log System-------", lines[0]);
    EXPECT_EQ("------Start Log System-------", lines[2]);
}

TEST_F(SearchLog, TooLongPrefixIsRefusedAndTheLogStaysSilent)
{
    std::string prefix = dir.prefix() + std::string(4096 - dir.prefix().size() - 30, 'p');
    ASSERT_EQ(4066u, prefix.size()); // 4066 + 30 characters of name leave no room for the terminator
    EXPECT_EQ(0, io_log_init(true, prefix.c_str()));
    // After a refusal the path is an empty string, not null.
    EXPECT_STREQ("", io_log_file_path());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(0, io_printf("hello"));
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());

    prefix.pop_back(); // exactly fills the 4095 characters
    // The length check alone decides the result: a name part this long exceeds the usual 255-byte
    // limit of file systems, so 1 does not promise a file.
    EXPECT_EQ(1, io_log_init(true, prefix.c_str()));
    EXPECT_EQ(4095u, std::string(io_log_file_path()).size());
}

TEST_F(SearchLog, TimedAndTaggedLinesAndTheExitBanner)
{
    io_log_init(true, dir.prefix().c_str());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(1, io_printf_time("timed %d", 1));
    EXPECT_EQ(1, io_log("file.cpp", "func", 42, "tagged"));
    // A null function name drops the line, so it is missing from the five counted below.
    EXPECT_EQ(0, io_log("file.cpp", nullptr, 42, "tagged"));
    io_log_exit();
    // io_log_exit writes its banner but leaves the log configured, so later lines are still
    // accepted and echoed.
    EXPECT_EQ(1, io_printf("after exit"));
    std::string out = ::testing::internal::GetCapturedStdout();

    std::vector<std::string> lines = SplitCrLf(LoggedText());
    ASSERT_EQ(5u, lines.size());
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\[--\d\d:\d\d:\d\d(\.\d{6})?--\]\*timed 1)")))
        << lines[1];
    EXPECT_EQ("[file.cpp]:func(42): tagged", lines[2]);
    EXPECT_EQ("------Exit Log System-------", lines[3]);
    EXPECT_EQ(0u, lines[4].find("after exit*["));
    // The tagged line and the banners go to the file only.
    EXPECT_EQ(lines[1] + "\r\n" + lines[4] + "\r\n", out);
}

// A file that could not be opened loses its lines until the log is configured
// again, even once its folder is there.
TEST_F(SearchLog, OpeningIsRetriedAtTheNextConfiguration)
{
    std::string folder = dir.path() + "/later/";
    ASSERT_EQ(1, io_log_init(true, folder.c_str()));
    EXPECT_EQ(ENOENT, io_log_write_error());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(1, io_printf("lost"));
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    EXPECT_EQ(1, io_printf("lost too"));
    // Forces out anything still waiting, so the missing file below shows that the lines were
    // dropped and not merely delayed.
    io_log_flush();
    EXPECT_FALSE(FileExists(folder + TodaysFileName()));

    ASSERT_EQ(1, io_log_init(true, folder.c_str()));
    EXPECT_EQ(0, io_log_write_error());
    EXPECT_EQ(1, io_printf("kept"));
    ::testing::internal::GetCapturedStdout();
    std::vector<std::string> lines = SplitCrLf(LoggedText());
    // The banner and the kept line only: neither lost line is saved up for the new configuration.
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("------Start Log System-------", lines[0]);
    EXPECT_EQ(0u, lines[1].find("kept*["));
}

// The file stays open between lines: one removed while the log runs must come
// back at its name, as it did when every line opened the file.
TEST_F(SearchLog, FileRemovedWhileOpenIsMadeAgainAtItsName)
{
    ASSERT_EQ(1, io_log_init(true, dir.prefix().c_str()));
    ASSERT_EQ(0, std::remove(io_log_file_path()));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(1, io_printf("after removal"));
    ::testing::internal::GetCapturedStdout();
    std::vector<std::string> lines = SplitCrLf(LoggedText());
    // The start banner went with the removed file. On POSIX a removed file can still be written
    // through its open descriptor, so a successful write alone would not show that the line is at
    // its name.
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(0u, lines[0].find("after removal*["));
    EXPECT_EQ(0, io_log_write_error());
}

// Lines wait for their batch; the first line once 100 ms have passed takes
// them to the file with it.
TEST_F(SearchLog, WaitingLinesReachTheFileWithTheFirstLineAfterTheBatchTime)
{
    ASSERT_EQ(1, io_log_init(true, dir.prefix().c_str()));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(1, io_printf("first"));
    // 150 ms leaves a margin over the 100 ms batch time.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(1, io_printf("second"));
    ::testing::internal::GetCapturedStdout();
    // Reads the file directly, since LoggedText would flush and hide a batch that was never
    // written.
    std::vector<std::string> lines = SplitCrLf(ReadFile(io_log_file_path()));
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(0u, lines[1].find("first*["));
    EXPECT_EQ(0u, lines[2].find("second*["));
}

// Needs no configured log. The six-digit fraction is optional, so a time with whole seconds passes
// too.
TEST(SearchLogTime, CurrentTimeIsTheTimeOfDayPart)
{
    std::string now = get_curtime();
    EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d\d:\d\d:\d\d(\.\d{6})?)"))) << now;
}
