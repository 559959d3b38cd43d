// The worker reports a device once per search: a reply equal to the last one
// it reported is dropped until the next search empties its remembered record.
#include "BroadcastTestSupport.h"

#include "SearchDeviceThread/SearchDeviceBroadcastThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using broadcast_test::MakeReply;
using broadcast_test::Results;
using broadcast_test::ScratchLog;

namespace {

// Feeds datagrams straight to the handler without opening a socket. InitSearchThread is not
// called, so the port is set by hand; it appears in the log prefix and in the port given to the
// callback.
class UnboundBroadcastThread : public CSearchDeviceBroadcastThread {
  public:
    UnboundBroadcastThread() { m_nLocalPort = 67; }
    void Receive(const std::vector<char>& datagram, const std::string& sender)
    {
        // The handler takes a writable buffer and string, so it gets copies and the shared
        // constants stay as they are for the next step.
        std::vector<char> bytes = datagram;
        std::string from = sender;
        HandleReceiveInfo(bytes.data(), static_cast<int>(bytes.size()), from);
    }
};

const std::vector<char> kDeviceA = MakeReply("id=A&host=alpha&vendor=Zorva&product=Z1");
const std::vector<char> kDeviceB = MakeReply("id=B&host=beta&vendor=Nebro5&product=N2");

// One step: the search (ClearOldDeviceInfo, as the client does before sending)
// or a reply from a sender.
struct Step {
    // When true, the step is a search, and the two pointers below are null and not read.
    bool search;
    // Points to the caller's vector without owning it, so the vector must outlive the step; the
    // namespace constants do, a temporary would not.
    const std::vector<char>* reply;
    const char* sender;
};

Step Search() { return {true, nullptr, nullptr}; }
Step Reply(const std::vector<char>& reply, const char* sender = "10.231.0.10")
{
    return {false, &reply, sender};
}

struct RepeatCase {
    const char* name;
    std::vector<Step> steps;
    // One id for each expected report, in order, so {"A", "A"} means device A was reported twice.
    std::vector<std::string> reportedIds;
};

class RepeatTest : public ::testing::TestWithParam<RepeatCase> {};

// Each step runs on the test's own thread and is finished when the call returns, so the results
// can be read right after the loop without waiting. One worker serves all steps, because what it
// remembers between them is what is being tested.
TEST_P(RepeatTest, ReportsOncePerSearch)
{
    const RepeatCase& c = GetParam();
    Results results;
    UnboundBroadcastThread worker;
    for (const Step& step : c.steps) {
        if (step.search)
            worker.ClearOldDeviceInfo();
        else
            worker.Receive(*step.reply, step.sender);
    }
    std::vector<std::string> ids;
    for (const deviceinfo& record : results.Records())
        ids.push_back(record.id);
    EXPECT_EQ(c.reportedIds, ids);
}

// Same text as kDeviceA, with only the type byte changed from 1 to 2.
const std::vector<char> kDeviceAAlive = MakeReply("id=A&host=alpha&vendor=Zorva&product=Z1", 12, 2);
// First byte 11, so the handler drops it as no device and the remembered record stays.
const std::vector<char> kNotADevice = MakeReply("id=A", 11);

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of a byte dump.
void PrintTo(const RepeatCase& c, std::ostream* out) { *out << c.name; }

// Only the last reported record is remembered. With A, B, A, B each reply differs from the one
// before it, so all four are reported although only one search was made. The sender's address and
// the type count in the comparison as well as the text. A search empties the record, so the same
// reply is reported once more after it.
INSTANTIATE_TEST_SUITE_P(
    Broadcast, RepeatTest,
    ::testing::Values(
        RepeatCase{"SameReplyTwiceAfterOneSearch", {Search(), Reply(kDeviceA), Reply(kDeviceA)}, {"A"}},
        RepeatCase{"AgainAfterTheNextSearch",
                   {Search(), Reply(kDeviceA), Reply(kDeviceA), Search(), Reply(kDeviceA), Reply(kDeviceA)},
                   {"A", "A"}},
        RepeatCase{"TwoDevicesAlternating",
                   {Search(), Reply(kDeviceA, "10.231.0.10"), Reply(kDeviceB, "10.231.0.11"),
                    Reply(kDeviceA, "10.231.0.10"), Reply(kDeviceB, "10.231.0.11")},
                   {"A", "B", "A", "B"}},
        RepeatCase{"SameTextFromAnotherSender",
                   {Search(), Reply(kDeviceA, "10.231.0.10"), Reply(kDeviceA, "10.231.0.12")},
                   {"A", "A"}},
        RepeatCase{"OtherTypeIsNoRepeat", {Search(), Reply(kDeviceA), Reply(kDeviceAAlive)}, {"A", "A"}},
        RepeatCase{"NoSearchBeforeFirstReply", {Reply(kDeviceA), Reply(kDeviceA)}, {"A"}},
        RepeatCase{"DroppedDatagramKeepsTheRecord",
                   {Search(), Reply(kDeviceA), Reply(kNotADevice), Reply(kDeviceA)},
                   {"A"}}),
    [](const ::testing::TestParamInfo<RepeatCase>& tested) { return tested.param.name; });

// No search comes first, so this also shows that the first reply is compared with an empty record
// and passes.
TEST(BroadcastRepeat, RepeatIsLoggedAsFail)
{
    ScratchLog log;
    Results results;
    UnboundBroadcastThread worker;
    worker.Receive(kDeviceA, "10.231.0.10");
    worker.Receive(kDeviceA, "10.231.0.10");
    std::vector<std::string> expected = {
        "SendThread 67 : Handle Broadcast Recive Information  ",
        "SendThread 67 : Handle Broadcast Recive Information Success ",
        "SendThread 67 : Handle Broadcast Recive Information  ",
        "SendThread 67 : Handle Broadcast Recive Information Fail ",
    };
    // The prefix leaves out the "Handle 67 : " lines that the hand-off of the first reply writes.
    EXPECT_EQ(expected, log.MessagesStartingWith("SendThread 67 : "));
    EXPECT_EQ(1u, results.Count());
}

// The searching thread empties the remembered record while the receive thread
// compares and replaces it; neither may see it half written.
TEST(BroadcastRepeat, SearchesWhileRepliesArrive)
{
    Results results;
    UnboundBroadcastThread worker;
    // Atomic because the searcher reads it while this thread sets it.
    std::atomic<bool> done{false};
    std::thread searcher([&] {
        while (!done)
            worker.ClearOldDeviceInfo();
    });
    const int replies = 2000;
    // Two devices take turns so that the expected count is exact. With a single device, the number
    // of reports would depend on how many searches happened to fall between the replies.
    for (int i = 0; i < replies; ++i)
        worker.Receive(i % 2 == 0 ? kDeviceA : kDeviceB, "10.231.0.10");
    // The searcher is stopped and joined before any ASSERT can return early; destroying a joinable
    // std::thread would terminate the process, and the thread also uses the worker.
    done = true;
    searcher.join();

    // Alternating devices are never repeats, whatever the searches did.
    std::vector<deviceinfo> records = results.Records();
    // The size is checked first because the loop below indexes records by reply number.
    ASSERT_EQ(static_cast<std::size_t>(replies), records.size());
    for (int i = 0; i < replies; ++i)
        ASSERT_EQ(std::string(i % 2 == 0 ? "A" : "B"), records[i].id) << i;
}

} // namespace
