// 100,000 datagrams that are no device reply, at the worker's real socket: it
// must read every one of them, report none, keep its memory, and still report
// the real reply that follows.
#include "BroadcastTestSupport.h"
#include "UdpProbe.h"

#include "SearchDeviceThread/SearchDeviceBroadcastThread.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SANITIZED_HEAP 1
#endif
#endif

#if defined(SANITIZED_HEAP)
// From the sanitizer runtime; gcc ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using broadcast_test::MakeReply;
using broadcast_test::ReadUdpSocketState;
using broadcast_test::Results;
using broadcast_test::UdpSocketState;
using nasscout::lan::UdpProbe;

namespace {

// Bytes handed out by malloc and not freed yet. Resident size would also count
// what the sanitizers keep back from freed blocks, so it is not used here.
std::size_t LiveHeapBytes()
{
#if defined(SANITIZED_HEAP)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

std::vector<std::vector<char>> JunkKinds()
{
    std::vector<std::vector<char>> kinds;
    const char* text = "id=junk&host=junk&vendor=Zorva&product=junk";
    for (std::size_t size : {0, 1, 20, 147, 149, 300, 1024, 1500})
        kinds.push_back(MakeReply(text, 12, 1, size));
    for (unsigned char op : {11, 0, 13, 0xFF})
        kinds.push_back(MakeReply(text, op));
    return kinds;
}

// Polls until the worker has read everything queued on its socket. Every
// 200 us, not at the kit's WaitUntil pace: the flood waits here 3000 times.
bool WaitUntilDrained(std::chrono::seconds timeout = std::chrono::seconds(10))
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        UdpSocketState state = ReadUdpSocketState(67);
        if (state.found && state.rxQueue == 0)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

TEST(BroadcastFlood, JunkLeavesTheWorkerReceivingAndFlat)
{
    Results results;
    CSearchDeviceBroadcastThread worker;
    worker.InitSearchThread(nullptr, 67, false);
    ASSERT_TRUE(worker.Receiving());
    UdpProbe sender("127.0.0.2", 0);

    std::vector<std::vector<char>> kinds = JunkKinds();
    const int total = 100000;
    // Small bursts, each read up before the next, so that none is lost to a
    // full receive buffer and the worker really handles every datagram.
    const int burst = 32;
    std::size_t heapBefore = 0;
    for (int sent = 0; sent < total;) {
        for (int i = 0; i < burst && sent < total; ++i, ++sent)
            sender.SendTo("127.0.0.1", 67, kinds[static_cast<std::size_t>(sent) % kinds.size()]);
        ASSERT_TRUE(WaitUntilDrained()) << "worker stopped reading after " << sent << " datagrams";
        if (sent == 10 * burst)
            heapBefore = LiveHeapBytes(); // once the first bursts have warmed everything up
    }
    UdpSocketState state = ReadUdpSocketState(67);
    EXPECT_EQ(0u, state.drops);
    EXPECT_TRUE(worker.Receiving());
    EXPECT_EQ(0u, results.Count());
    // Keeping as little as 16 bytes per datagram would exceed this.
    std::size_t heapAfter = LiveHeapBytes();
    EXPECT_LT(heapAfter, heapBefore + 1024 * 1024) << "heap grew from " << heapBefore << " to " << heapAfter;

    sender.SendTo("127.0.0.1", 67, MakeReply("id=real&host=den&vendor=Zorva&product=Z9"));
    ASSERT_TRUE(results.WaitForCount(1));
    EXPECT_EQ("real", std::string(results.Records()[0].id));
    EXPECT_EQ("127.0.0.2", std::string(results.Records()[0].ip));
    EXPECT_EQ(1u, results.Count());

    worker.ExitSearchThread();
}

} // namespace
