// The worker base over real sockets on loopback, inside the test's own namespace.
#include "LogMessages.h"
#include "RecordingWorker.h"

#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "ShowLog/ShowLog.h"
#include "TestSupport.h"
#include "UdpProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

using nasscout::lan::UdpProbe;
using nasscout::test::TempDir;
using nasscout::test::WaitUntil;

namespace {

const char kLoopback[] = "127.0.0.1";

class WorkerBase : public ::testing::Test {
  protected:
    void SetUp() override { SearchDeviceShowLog::io_log_init(true, dir.prefix().c_str()); }
    void TearDown() override { SearchDeviceShowLog::io_log_init(false, nullptr); }
    TempDir dir;
};

std::atomic<int> g_inCallback{0};
std::atomic<int> g_maxInCallback{0};
std::atomic<int> g_callbacks{0};

int CountingCallback(void*, int)
{
    int inside = ++g_inCallback;
    int seen = g_maxInCallback.load();
    while (inside > seen && !g_maxInCallback.compare_exchange_weak(seen, inside)) {
    }
    std::this_thread::yield();
    ++g_callbacks;
    --g_inCallback;
    return 0;
}

int ThrowingCallback(void*, int) { throw std::runtime_error("boom"); }

// Keeps its receive thread in the first datagram's handling until released.
class HeldWorker : public RecordingWorker {
  public:
    ~HeldWorker() override { Release(); }
    void HandleReceiveInfo(char* data, int length, std::string& fromIP) override
    {
        RecordingWorker::HandleReceiveInfo(data, length, fromIP);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_released.wait(lock, [this] { return m_free; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free = true;
        m_released.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_free = false;
};

} // namespace

TEST_F(WorkerBase, DatagramsReachTheHandlerWholeOrCutTo1024AndEmptyOnesAreSkipped)
{
    RecordingWorker worker;
    worker.InitSearchThread(nullptr, 41000, false);
    ASSERT_TRUE(worker.SocketOpen());

    UdpProbe sender;
    std::string full(1024, 'f');
    full[0] = 'F';
    std::string large(1500, 'l');
    sender.SendTo(kLoopback, 41000, full);
    sender.SendTo(kLoopback, 41000, large);
    sender.SendTo(kLoopback, 41000, "");
    sender.SendTo(kLoopback, 41000, "z");
    ASSERT_TRUE(WaitUntil([&] { return worker.Received().size() == 3; }));

    std::vector<ReceivedDatagram> got = worker.Received();
    EXPECT_EQ(full, got[0].bytes);
    EXPECT_EQ(large.substr(0, 1024), got[1].bytes);
    EXPECT_EQ("z", got[2].bytes);
    for (const ReceivedDatagram& d : got) {
        EXPECT_TRUE(d.zeroAfter);
        EXPECT_EQ("127.0.0.1", d.fromIP);
    }

    std::vector<std::string> log = LogMessages();
    EXPECT_EQ(
        1u,
        CountOf(log, "SendThread 41000 : Init Search Device Work Thread Value, strIP : , nPort : 41000  "));
    EXPECT_EQ(1u, CountOf(log, "SendThread 41000 : Begin Search Device Work Thread  "));
    EXPECT_EQ(4u, CountOf(log, "SendThread 41000 : Reciver Socket Protocol Info  "));
    EXPECT_EQ(2u, CountOf(log, "SendThread 41000 : Recive Socket Protocol IP : 127.0.0.1, nLen : 1024  "));
    EXPECT_EQ(1u, CountOf(log, "SendThread 41000 : Recive Socket Protocol IP : 127.0.0.1, nLen : 1  "));
    worker.ExitSearchThread();
}

// What queues up while one datagram is handled is taken several at a time from
// the kernel; each still reaches the handler in order, with its own sender and
// its own log lines.
TEST_F(WorkerBase, DatagramsQueuedWhileBusyEachReachTheHandlerWithTheirSender)
{
    HeldWorker worker;
    worker.InitSearchThread(nullptr, 41010, false);
    ASSERT_TRUE(worker.SocketOpen());
    UdpProbe first;
    first.SendTo(kLoopback, 41010, "hold");
    ASSERT_TRUE(WaitUntil([&] { return worker.Received().size() == 1; }));
    UdpProbe even("127.0.0.2", 0); // any of 127.0.0.0/8 is local
    UdpProbe odd("127.0.0.3", 0);
    const int kQueued = 40;
    for (int i = 0; i < kQueued; ++i)
        (i % 2 == 0 ? even : odd).SendTo(kLoopback, 41010, "d" + std::to_string(i));
    worker.Release();
    ASSERT_TRUE(WaitUntil([&] { return worker.Received().size() == kQueued + 1u; }));

    std::vector<ReceivedDatagram> got = worker.Received();
    for (int i = 0; i < kQueued; ++i) {
        const ReceivedDatagram& d = got[static_cast<std::size_t>(i) + 1];
        EXPECT_EQ("d" + std::to_string(i), d.bytes);
        EXPECT_TRUE(d.zeroAfter);
        EXPECT_EQ(i % 2 == 0 ? "127.0.0.2" : "127.0.0.3", d.fromIP);
    }
    std::vector<std::string> log = LogMessages();
    EXPECT_EQ(kQueued + 1u, CountOf(log, "SendThread 41010 : Reciver Socket Protocol Info  "));
    EXPECT_EQ(5u, CountOf(log, "SendThread 41010 : Recive Socket Protocol IP : 127.0.0.2, nLen : 2  "));
    EXPECT_EQ(15u, CountOf(log, "SendThread 41010 : Recive Socket Protocol IP : 127.0.0.3, nLen : 3  "));
    worker.ExitSearchThread();
}

TEST_F(WorkerBase, ThrowingCallbackEndsThatReceiveLoopAndLeavesTheResultLockFree)
{
    CSearchDeviceClient::SetResultCallback(&ThrowingCallback);
    RecordingWorker worker;
    worker.reportDevices = true;
    worker.InitSearchThread(nullptr, 41001, false);
    UdpProbe sender;
    sender.SendTo(kLoopback, 41001, "dev-1");
    ASSERT_TRUE(WaitUntil([&] { return !worker.Receiving(); }));

    std::vector<std::string> log = LogMessages();
    EXPECT_EQ(1u, CountOf(log, "SendThread 41001 : Create Socket Protocolt Server Error : boom  "));
    EXPECT_EQ(-1, IndexOf(log, "Handle 41001 : Search 41001 Thread Find Device Success Handle  "));
    ASSERT_TRUE(CSearchDeviceClient::m_SearchMutex.try_lock());
    CSearchDeviceClient::m_SearchMutex.unlock();
    // The socket stays open although nobody receives on it any more.
    EXPECT_TRUE(worker.SocketOpen());
    worker.ExitSearchThread();
}

TEST_F(WorkerBase, HandOffsOfTwoWorkersNeverOverlap)
{
    CSearchDeviceClient::SetResultCallback(&CountingCallback);
    RecordingWorker first;
    RecordingWorker second;
    first.reportDevices = second.reportDevices = true;
    first.InitSearchThread(nullptr, 41002, false);
    second.InitSearchThread(nullptr, 41003, false);

    auto flood = [](int port) {
        UdpProbe sender;
        for (int i = 0; i < 300; ++i)
            sender.SendTo(kLoopback, port, "dev-" + std::to_string(i));
    };
    std::thread a(flood, 41002);
    std::thread b(flood, 41003);
    a.join();
    b.join();
    // Datagrams beyond the receive buffer may be dropped; all that arrive are handed over.
    ASSERT_TRUE(WaitUntil([&] {
        std::size_t fromFirst = first.Received().size();
        std::size_t fromSecond = second.Received().size();
        return fromFirst > 0 && fromSecond > 0 &&
               static_cast<std::size_t>(g_callbacks.load()) == fromFirst + fromSecond;
    }));
    first.ExitSearchThread();
    second.ExitSearchThread();
    EXPECT_EQ(1, g_maxInCallback.load());
    EXPECT_GT(first.Received().size(), 0u);
    EXPECT_GT(second.Received().size(), 0u);

    // In the log, a hand-off takes the lock only after the one before it let go.
    bool holding = false;
    for (const std::string& m : LogMessages()) {
        if (m.find("Thread Find Device have Mutex") != std::string::npos) {
            ASSERT_FALSE(holding) << m;
            holding = true;
        } else if (m.find("Thread Find Device Success Handle") != std::string::npos) {
            ASSERT_TRUE(holding) << m;
            holding = false;
        }
    }
}

namespace {

// The remembered record as the threads of one worker use it: the multicast
// worker's two receive threads (group socket and search socket) call
// RememberIfNew, the searching thread ClearOldDeviceInfo. Each round both sides
// start their one call together from a known record; once both are done the
// record must be one of the wholes the calls can leave, and as many calls must
// have reported as a one-at-a-time order allows.
class RememberingWorker : public CSearchDeviceThread {
  public:
    using CSearchDeviceThread::RememberIfNew;
    // Read only while no other thread calls into the worker.
    const deviceinfo& Remembered() const { return m_OldDeviceInfo; }
};

enum class Step { RememberA, RememberB, Clear };

struct RaceCase {
    const char* name;
    Step first;
    Step second;
    int reports;      // calls of RememberIfNew that return true, per round
    bool mayEndEmpty; // the other whole the record may end as, besides A or B
};

void PrintTo(const RaceCase& race, std::ostream* out) { *out << race.name; }

deviceinfo Filled(char letter, int type)
{
    deviceinfo record;
    for (char* field : {record.id, record.ip, record.host, record.product, record.extra, record.serverVersion,
                        record.factory})
        std::memset(field, letter, sizeof record.id - 1);
    record.type = type;
    return record;
}

// Every byte of the texts, not only up to a terminator; the padding before ttl is left out.
bool Same(const deviceinfo& a, const deviceinfo& b)
{
    return std::memcmp(&a, &b, offsetof(deviceinfo, type)) == 0 && a.type == b.type && a.ttl == b.ttl;
}

class RememberedRecord : public ::testing::TestWithParam<RaceCase> {};

} // namespace

TEST_P(RememberedRecord, IsNeverTornBetweenSearchAndReceiveThreads)
{
    const RaceCase& race = GetParam();
    // Each round starts from A's twin of another type: it differs from A only in
    // the last thing compared, so each check takes as long as it can; B differs
    // from A in every byte.
    const deviceinfo a = Filled('a', 2);
    const deviceinfo b = Filled('b', 4);
    const deviceinfo aOfAnotherType = Filled('a', 1);
    const deviceinfo empty;
    RememberingWorker worker;

    std::atomic<int> go{0};
    std::atomic<int> done{0};
    std::atomic<int> reports{0};
    std::atomic<bool> quit{false};
    auto side = [&](Step step) {
        for (int round = 1;; ++round) {
            // Spinning lines up the two calls; on a crowded machine it gives way.
            for (int spins = 0; go.load() < round; ++spins) {
                if (quit.load())
                    return;
                if (spins > 1000)
                    std::this_thread::yield();
            }
            if (step == Step::Clear)
                worker.ClearOldDeviceInfo();
            else if (worker.RememberIfNew(step == Step::RememberA ? a : b))
                ++reports;
            ++done;
        }
    };
    std::thread first(side, race.first);
    std::thread second(side, race.second);

    const int kRounds = 20000;
    int wrongReports = 0;
    int torn = 0;
    for (int round = 1; round <= kRounds; ++round) {
        worker.ClearOldDeviceInfo();
        worker.RememberIfNew(aOfAnotherType);
        reports = 0;
        go = round;
        while (done.load() < 2 * round)
            std::this_thread::yield();
        if (reports.load() != race.reports)
            ++wrongReports;
        const deviceinfo& now = worker.Remembered();
        if (!Same(now, a) && !Same(now, b) && !(race.mayEndEmpty && Same(now, empty)))
            ++torn;
    }
    quit = true;
    first.join();
    second.join();
    EXPECT_EQ(0, wrongReports) << "rounds of " << kRounds << " where a check and its update were split";
    EXPECT_EQ(0, torn) << "rounds of " << kRounds << " that left a record mixed of two";
}

INSTANTIATE_TEST_SUITE_P(
    Worker, RememberedRecord,
    ::testing::Values(
        // Both sockets bring the same new record: it is reported once.
        RaceCase{"BothReceiveThreadsGetTheSameRecord", Step::RememberA, Step::RememberA, 1, false},
        // Two different records: each is new when its turn comes, one stays whole.
        RaceCase{"ReceiveThreadsGetDifferentRecords", Step::RememberA, Step::RememberB, 2, false},
        // A search forgets the record while an answer is remembered.
        RaceCase{"SearchClearsWhileAnAnswerIsRemembered", Step::RememberA, Step::Clear, 1, true}),
    [](const ::testing::TestParamInfo<RaceCase>& p) { return std::string(p.param.name); });
