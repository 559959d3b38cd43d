// Load at the finder in the simulated LAN: bursts of distinct device answers
// (do they all reach the registry?) and a flood of junk (memory stays flat,
// real devices still get through). Figures go to the test's output and to
// docs/reliability.md; only what the kernel guarantees is asserted.
#include "../registry/StdoutSilencer.h"
#include "DeviceSearchInterface.h"
#include "FinderRun.h"
#include "LanEnv.h"
#include "LiveHeap.h"
#include "SimDevice.h"
#include "SimWire.h"
#include "TestSupport.h"
#include "UdpProbe.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace nasscout::lan;
using namespace fault;

namespace {

// What the kernel grants a socket that asks for the workers' receive buffer.
int GrantedReceiveBuffer()
{
    UdpProbe probe;
    int wanted = 4 * 1024 * 1024;
    setsockopt(probe.Fd(), SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
    int granted = 0;
    socklen_t length = sizeof granted;
    getsockopt(probe.Fd(), SOL_SOCKET, SO_RCVBUF, &granted, &length);
    return granted;
}

// Answers and notices to the group reach the group socket; nothing else of the
// finder listens on 1900.
const char kGroup[] = "239.143.255.250";
const std::string kGroup1900 = std::string(kGroup) + ":1900";

class Burst : public ::testing::TestWithParam<int> {};

TEST_P(Burst, NoDeviceLostToAFullReceiveBuffer)
{
    const int k = GetParam();
    const LanEnv& lan = LanEnv::Get();
    StartFinder(true);
    ASSERT_TRUE(WorkerReceiving(1900));
    UdpCounters before = ReadUdpCounters();
    const long backlogBefore = BacklogDrops();
    Process sender = Spawn(lan.Device(0).ns,
                           {lan.SimulatorPath(), "--raw-to", kGroup1900, "--raw-burst", std::to_string(k),
                            "--quiet", "--device", "id=burst,host=burstnas"},
                           "burst");
    ASSERT_EQ(0, sender.Wait(std::chrono::seconds(60)).value_or(-1)) << sender.Stderr();
    // Every datagram either reaches the worker or is counted as dropped; wait
    // until the worker has handled all it got.
    auto accounted = [&] {
        return static_cast<long>(IdsSeen(1900).size()) + ReadUdpCounters().rcvbufErrors -
                   before.rcvbufErrors + BacklogDrops() - backlogBefore >=
               k;
    };
    nasscout::test::WaitUntil(accounted, std::chrono::seconds(10));
    UdpCounters after = ReadUdpCounters();
    const long reached = static_cast<long>(IdsSeen(1900).size());
    const long dropped = after.rcvbufErrors - before.rcvbufErrors;
    const int granted = GrantedReceiveBuffer();
    std::printf("burst K=%d: sent %d, reached the registry %ld, RcvbufErrors +%ld, 4 MiB asked gives %d\n", k,
                k, reached, dropped, granted);
    RecordProperty("reached", static_cast<int>(reached));
    RecordProperty("rcvbuf_errors", static_cast<int>(dropped));
    EXPECT_GT(reached, 0);
    EXPECT_LE(reached, k);
    // About 1.3 KB of buffer per queued answer: 1,000 fit in 4 MiB even if the
    // worker read none of them during the burst.
    // A busy machine may still drop in the input backlog before any socket
    // (counted for the whole machine): those are excused.
    if (k <= 1000 && granted >= 4 * 1024 * 1024) {
        EXPECT_EQ(0, dropped);
        EXPECT_GE(reached + BacklogDrops() - backlogBefore, k) << "reached " << reached;
    }
    StopFinder();
    EXPECT_TRUE(AllReceiveThreadsEnded());
}

INSTANTIATE_TEST_SUITE_P(Load, Burst, ::testing::Values(200, 1000, 5000));

// 100,000 junk datagrams at each of ports 67 and 1900 while two real devices
// answer from another host: the heap stays flat and both devices are found.
TEST(Flood, JunkLeavesMemoryFlatAndDevicesFound)
{
    const LanEnv& lan = LanEnv::Get();
    StartFinder(true);
    ASSERT_TRUE(WorkerReceiving(67) && WorkerReceiving(1900));
    const std::string finder = lan.Finder().address;

    UdpProbe peer = UdpProbe::In(lan.Device(1).ns, UdpProbe::Options{});
    auto sendValid = [&](const std::string& id) {
        nasscout::sim::SimDevice device;
        device.id = id + "-m";
        device.host = "validnas";
        peer.SendTo(kGroup, 1900, nasscout::sim::SearchAnswer(device, lan.Device(1).address));
        device.id = id + "-b";
        nasscout::sim::BroadcastPacket reply = nasscout::sim::BroadcastReply(device);
        peer.SendTo(finder, 67, reply.data(), reply.size());
    };
    // Warm up every path the flood takes before the heap is measured (other
    // ids: a worker drops a repeat of the device it reported last).
    sendValid("warm");
    ASSERT_TRUE(nasscout::test::WaitUntil([] { return IdsSeen().size() == 2; }));
    ForgetSightings();
    const std::size_t heapBefore = LiveHeapBytes();

    // Not a device reply (op 11), and a text with the server token but no usable USN.
    const std::string junk67 = "0b010000ffffffff" + std::string(280, '0');
    const std::string junk1900 =
        "485454502f312e3120323030204f4b0d0a5345525645523a205a4558412f312c20782c205a4f5256412f"
        "682f700d0a55534e3a20757569643a6a756e6b0d0a0d0a";
    std::vector<Process> floods;
    floods.push_back(Spawn(lan.Device(0).ns,
                           {lan.SimulatorPath(), "--raw-to", finder + ":67", "--raw-hex", junk67,
                            "--raw-count", "100000", "--quiet"},
                           "flood67"));
    floods.push_back(Spawn(lan.Device(0).ns,
                           {lan.SimulatorPath(), "--raw-to", kGroup1900, "--raw-hex", junk1900, "--raw-count",
                            "100000", "--quiet"},
                           "flood1900"));
    bool foundDuringFlood = false;
    while (floods[0].Running() || floods[1].Running()) {
        sendValid("valid");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (IdsSeen().size() == 2)
            foundDuringFlood = true;
    }
    for (Process& flood : floods)
        EXPECT_EQ(0, flood.Wait().value_or(-1)) << flood.Stderr();
    // Both were sent again and again during the flood, and only then; they must have got through.
    EXPECT_TRUE(nasscout::test::WaitUntil([] {
        return IdsSeen() == std::set<std::string>{"valid-m", "valid-b"};
    }));
    std::printf("flood: valid devices found while the flood ran: %s\n", foundDuringFlood ? "yes" : "no");

    EXPECT_TRUE(WorkerReceiving(67) && WorkerReceiving(1900));
    const std::size_t heapAfter = LiveHeapBytes();
    std::printf("flood: live heap %zu bytes before, %zu after\n", heapBefore, heapAfter);
    // Keeping as little as 8 bytes per junk datagram would exceed this.
    EXPECT_LT(heapAfter, heapBefore + 1024 * 1024);
    StopFinder();
    EXPECT_TRUE(AllReceiveThreadsEnded());
}

// 1,000,000 forged answers from one host, each naming another IPv4 address in
// its LOCATION: the list holds one entry, at the host's own address, and the
// heap stays small.
TEST(Flood, ForgedLocationsOfOneHostGiveOneEntry)
{
    const LanEnv& lan = LanEnv::Get();
    const int kForged = 1000000;
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.DeviceSearchDllInit(nullptr, false, nullptr, true);
    ASSERT_TRUE(WorkerReceiving(1900));
    StdoutSilencer silence; // a maker line per answer

    UdpProbe forger = UdpProbe::In(lan.Device(0).ns, UdpProbe::Options{});
    nasscout::sim::SimDevice device;
    device.id = "forged";
    device.host = "forgednas";
    auto forged = [&](int n) {
        return nasscout::sim::SearchAnswer(device, "10." + std::to_string((n >> 16) & 255) + "." +
                                                       std::to_string((n >> 8) & 255) + "." +
                                                       std::to_string(n & 255));
    };
    forger.SendTo(kGroup, 1900, forged(0));
    ASSERT_TRUE(nasscout::test::WaitUntil([&] {
        std::vector<deviceinfo> list;
        registry.GetDeviceList(list);
        return list.size() == 1;
    }));
    const std::size_t heapBefore = LiveHeapBytes();

    for (int n = 1; n < kForged; ++n)
        forger.SendTo(kGroup, 1900, forged(n));
    // The receive thread may still work through what the kernel buffered.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<deviceinfo> list;
    registry.GetDeviceList(list);
    const std::size_t heapAfter = LiveHeapBytes();
    std::fprintf(
        stderr,
        "forged flood: %d answers with distinct LOCATION addresses, %zu entries, live heap +%zu bytes\n",
        kForged, list.size(), heapAfter - std::min(heapAfter, heapBefore));
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(lan.Device(0).address, std::string(list[0].ip));
    EXPECT_LT(heapAfter, heapBefore + 30u * 1024 * 1024);
    StopFinder();
}

} // namespace
