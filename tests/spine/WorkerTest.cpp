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
#include <mutex>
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

TEST_F(WorkerBase, RememberedRecordIsNeverTornBetweenSearchAndReceiveThreads)
{
    class Exposed : public CSearchDeviceThread {
      public:
        using CSearchDeviceThread::IsOldDeviceInfo;
        using CSearchDeviceThread::SetOldDeviceInfo;
    } worker;
    deviceinfo record;
    std::memset(record.id, 'i', 31);
    std::memset(record.host, 'h', 31);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread receiver([&] {
        while (!stop) {
            worker.SetOldDeviceInfo(record);
            deviceinfo empty;
            // Either the whole record or none of it.
            if (!worker.IsOldDeviceInfo(record) && !worker.IsOldDeviceInfo(empty))
                ++torn;
        }
    });
    for (int i = 0; i < 20000; ++i)
        worker.ClearOldDeviceInfo();
    stop = true;
    receiver.join();
    EXPECT_EQ(0, torn.load());
}
