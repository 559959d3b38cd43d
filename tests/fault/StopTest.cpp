// Stopping the library where a stop can hang: from inside the result callback,
// and while the caller holds a lock the callback needs. Both must return at
// once instead of waiting for receive threads that cannot end yet. And a
// worker whose set-up failed holds no descriptors. Loopback only.
#include "FinderRun.h"
#include "SimDevice.h"
#include "SimWire.h"
#include "TestSupport.h"
#include "UdpProbe.h"

#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceOpt.h"
#include "SearchDeviceThread/SearchDeviceBroadcastThread.h"
#include "SearchDeviceThread/SearchDeviceMulticastThread.h"
#include "ShowLog/ShowLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using nasscout::lan::UdpProbe;
using nasscout::test::ReadFile;
using nasscout::test::TempDir;
using nasscout::test::WaitUntil;

namespace {

const std::vector<int> kPorts = {41200, 41201, 41202};

// Installed before any receive thread starts; each case picks what it does.
std::atomic<int (*)(void*, int)> g_callback{nullptr};
int Dispatch(void* record, int port) { return g_callback.load()(record, port); }

class Stop : public ::testing::Test {
  public:
    bool Logged(const std::string& message) const
    {
        SearchDeviceShowLog::io_log_flush(); // lines may still wait for their batch
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(m_log.path()))
            text += ReadFile(entry.path().string());
        return text.find(message) != std::string::npos;
    }

  protected:
    void SetUp() override
    {
        SearchDeviceShowLog::io_log_init(true, m_log.prefix().c_str());
        CSearchDeviceClient::SetResultCallback(&Dispatch);
        for (int port : kPorts) {
            CSearchDeviceThread* worker = new CSearchDeviceMulticastThread;
            worker->InitSearchThread(nullptr, port, false);
            IPANDSEARCHTHREAD row;
            row.setvalue("", worker);
            CSearchDeviceClient::m_vSearchDeviceThread.push_back(row);
        }
        ASSERT_TRUE(WaitUntil([] { return ReceivingCount() == kPorts.size(); }));
    }

    static std::size_t ReceivingCount()
    {
        std::size_t count = 0;
        for (const IPANDSEARCHTHREAD& row : CSearchDeviceClient::m_vSearchDeviceThread)
            count += row.pSearchThread->ReceivingOnAnySocket() ? 1 : 0;
        return count;
    }

    // To the worker's search socket, where the answers to its searches arrive.
    void SendAnswer(int port, const std::string& id)
    {
        nasscout::sim::SimDevice device;
        device.id = id;
        m_peer.SendTo("127.0.0.1", static_cast<uint16_t>(SearchPortOf(port)),
                      nasscout::sim::SearchAnswer(device, "127.0.0.1"));
    }

    static int SearchPortOf(int port)
    {
        for (const IPANDSEARCHTHREAD& row : CSearchDeviceClient::m_vSearchDeviceThread)
            if (row.pSearchThread->LocalPort() == port)
                return static_cast<CSearchDeviceMulticastThread*>(row.pSearchThread)->SearchPort();
        return 0;
    }

    // Every receive thread ends once its callback returned, and each port is free again.
    void ExpectAllEndedAndPortsFree()
    {
        EXPECT_TRUE(WaitUntil([] { return ReceivingCount() == 0; }))
            << ReceivingCount() << " still receiving";
        for (int port : kPorts)
            EXPECT_NO_THROW(UdpProbe(UdpProbe::Options{static_cast<uint16_t>(port)})) << port;
    }

    TempDir m_log;
    UdpProbe m_peer;
};

std::string WaitLine(int port)
{
    return "Handle " + std::to_string(port) + " : Search " + std::to_string(port) +
           " Thread Find Device and wait for mutex  ";
}

std::atomic<int> g_calls{0};
std::atomic<bool> g_exitStarted{false};
std::atomic<bool> g_exitReturned{false};
std::atomic<const Stop*> g_test{nullptr};

// The first result stops the library from inside the callback, once the
// other two workers wait for the result lock it holds.
int StopInside(void*, int)
{
    if (g_calls++ == 0) {
        WaitUntil(
            [] {
                return g_test.load()->Logged(WaitLine(kPorts[1])) &&
                       g_test.load()->Logged(WaitLine(kPorts[2]));
            },
            std::chrono::seconds(5));
        g_exitStarted = true;
        search_dll_exit();
        g_exitReturned = true;
    }
    return 0;
}

std::mutex g_listLock;

int NeedsTheListLock(void*, int)
{
    std::lock_guard<std::mutex> lock(g_listLock);
    ++g_calls;
    return 0;
}

} // namespace

TEST_F(Stop, FromInsideTheResultCallbackDoesNotHang)
{
    g_test = this;
    g_callback = &StopInside;
    SendAnswer(kPorts[0], "first");
    ASSERT_TRUE(WaitUntil([] { return g_calls == 1; }));
    SendAnswer(kPorts[1], "second");
    SendAnswer(kPorts[2], "third");

    ASSERT_TRUE(WaitUntil([] { return g_exitStarted.load(); }));
    EXPECT_TRUE(WaitUntil([] { return g_exitReturned.load(); }))
        << "search_dll_exit waited for receive threads that cannot end before the callback returns";
    ExpectAllEndedAndPortsFree();
    for (int port : kPorts)
        EXPECT_TRUE(
            Logged("SendThread " + std::to_string(port) + " : Exit Search Device Tread , bExitSock : 1  "));
    g_test = nullptr;
}

TEST_F(Stop, WhileTheCallerHoldsALockTheCallbackNeedsDoesNotHang)
{
    g_callback = &NeedsTheListLock;
    std::unique_lock<std::mutex> held(g_listLock);
    for (std::size_t i = 0; i < kPorts.size(); ++i)
        SendAnswer(kPorts[i], "dev" + std::to_string(i));
    // One receive thread is in the callback waiting for the lock, the others for the result lock.
    ASSERT_TRUE(WaitUntil([&] {
        return Logged(WaitLine(kPorts[0])) && Logged(WaitLine(kPorts[1])) && Logged(WaitLine(kPorts[2]));
    }));

    std::thread stopper([] {
        search_dll_exit();
        g_exitReturned = true;
    });
    EXPECT_TRUE(WaitUntil([] { return g_exitReturned.load(); }))
        << "search_dll_exit waited for receive threads held up by the caller's lock";
    held.unlock();
    stopper.join();
    ExpectAllEndedAndPortsFree();
    EXPECT_EQ(3, g_calls.load()); // the results already on their way are still handed over
}

TEST(FailedWorker, HoldsNoDescriptors)
{
    UdpProbe holder(UdpProbe::Options{41210});
    // The first worker brings the library's I/O service and its descriptors.
    CSearchDeviceThread* first = new CSearchDeviceBroadcastThread;
    first->InitSearchThread(nullptr, 41210, false);
    ASSERT_FALSE(first->SocketOpen());
    // Workers live as long as the process, in the table like the library's own.
    auto keep = [](CSearchDeviceThread* worker) {
        IPANDSEARCHTHREAD row;
        row.setvalue("", worker);
        CSearchDeviceClient::m_vSearchDeviceThread.push_back(row);
    };
    keep(first);
    const int before = fault::OpenFdCount();
    for (int i = 0; i < 30; ++i) {
        CSearchDeviceThread* worker = new CSearchDeviceBroadcastThread;
        worker->InitSearchThread(nullptr, 41210, false);
        EXPECT_FALSE(worker->SocketOpen());
        keep(worker);
    }
    EXPECT_EQ(before, fault::OpenFdCount());
}
