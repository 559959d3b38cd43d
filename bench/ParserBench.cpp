// One message through each parser, beside a plain scan of the same bytes.
#include "AllocationCount.h"
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceThread/SearchDeviceBroadcastThread.h"
#include "SearchDeviceThread/SearchDeviceMulticastThread.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

int g_reported = 0;
int CountingCallback(void*, int)
{
    ++g_reported;
    return 0;
}

const std::string kAnswer = "HTTP/1.1 200 OK\r\n"
                            "CACHE-CONTROL: max-age=1800\r\n"
                            "EXT:\r\n"
                            "LOCATION: http://10.231.0.20:80/desc.xml\r\n"
                            "SERVER: ZEXA/1.2, UPnP/1.0, zorva/homenas/ZN-220/fw2\r\n"
                            "ST: urn:schemas-upnp-org:device:HomeNasDevice:1\r\n"
                            "USN: uuid:0011aabb::upnp:rootdevice\r\n\r\n";

const std::string kNotice = "NOTIFY * HTTP/1.1\r\n"
                            "HOST: 239.143.255.250:1900\r\n"
                            "NT: upnp:rootdevice\r\n"
                            "NTS: ssdp:alive\r\n"
                            "LOCATION: http://10.231.0.21:80/desc.xml\r\n"
                            "SERVER: ZEXA/1.2, UPnP/1.0, nebro5/nas2/NB-1/x\r\n"
                            "USN: uuid:22334455::upnp:rootdevice\r\n\r\n";

std::string BroadcastReply()
{
    std::string packet(148, '\0');
    packet[0] = 12;
    packet[1] = 1;
    const char text[] = "id=0011aabb&host=homenas&vendor=zorva&product=ZN-220";
    std::memcpy(&packet[20], text, sizeof text - 1);
    return packet;
}

// The receive loop's buffer: the datagram, then zeros.
struct Datagram {
    explicit Datagram(const std::string& bytes) : length(static_cast<int>(bytes.size()))
    {
        std::memset(buffer, 0, sizeof buffer);
        std::memcpy(buffer, bytes.data(), bytes.size());
    }
    char buffer[1025];
    int length;
};

// Two datagrams of one length that differ in the device id, handed in turn, so
// that no round is a repeat of the one before (a repeat is dropped unreported).
std::string Twin(std::string bytes, const std::string& id)
{
    std::size_t at = bytes.find(id);
    bytes[at + id.size() - 1] ^= 1;
    return bytes;
}

template <typename Worker>
void Handle(benchmark::State& state, const std::string& bytes, const std::string& id)
{
    CSearchDeviceClient::SetResultCallback(&CountingCallback);
    Worker worker; // no socket: the parser alone
    Datagram first(bytes);
    Datagram second(Twin(bytes, id));
    std::string from = "10.231.0.20";
    g_reported = 0;
    bool odd = false;
    const int slot = allocation_count::ThisThreadSlot();
    const long allocationsBefore = allocation_count::OfSlot(slot);
    for (auto _ : state) {
        Datagram& d = odd ? second : first;
        odd = !odd;
        worker.HandleReceiveInfo(d.buffer, d.length, from);
    }
    state.counters["allocations_per_round"] =
        benchmark::Counter(static_cast<double>(allocation_count::OfSlot(slot) - allocationsBefore) /
                           static_cast<double>(state.iterations()));
    state.counters["reported_per_round"] =
        benchmark::Counter(static_cast<double>(g_reported) / static_cast<double>(state.iterations()));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_MulticastAnswer(benchmark::State& state)
{
    Handle<CSearchDeviceMulticastThread>(state, kAnswer, "0011aabb");
}
void BM_MulticastNotice(benchmark::State& state)
{
    Handle<CSearchDeviceMulticastThread>(state, kNotice, "22334455");
}
void BM_BroadcastReply(benchmark::State& state)
{
    Handle<CSearchDeviceBroadcastThread>(state, BroadcastReply(), "0011aabb");
}

// Floor: the C library's scans over the same bytes, one strlen for the text and
// one memchr over the whole datagram for a byte it does not hold.
void ScanFloor(benchmark::State& state, const std::string& bytes)
{
    Datagram datagram(bytes);
    for (auto _ : state) {
        char* buffer = datagram.buffer;
        benchmark::DoNotOptimize(buffer); // the scans below cannot be hoisted
        std::size_t length = std::strlen(buffer);
        const void* absent = std::memchr(buffer, '\x7f', static_cast<std::size_t>(datagram.length));
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(absent);
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_MulticastAnswerFloor(benchmark::State& state) { ScanFloor(state, kAnswer); }
void BM_MulticastNoticeFloor(benchmark::State& state) { ScanFloor(state, kNotice); }
void BM_BroadcastReplyFloor(benchmark::State& state) { ScanFloor(state, BroadcastReply()); }

// The hand-off alone, which every reported message pays: the result lock, the
// copy and the callback.
void BM_HandOff(benchmark::State& state)
{
    CSearchDeviceClient::SetResultCallback(&CountingCallback);
    deviceinfo record;
    for (auto _ : state)
        CSearchDeviceClient::HandleDeviceMessage(&record, static_cast<int>(sizeof record), 1900);
}

} // namespace

BENCHMARK(BM_MulticastAnswer);
BENCHMARK(BM_MulticastAnswerFloor);
BENCHMARK(BM_MulticastNotice);
BENCHMARK(BM_MulticastNoticeFloor);
BENCHMARK(BM_BroadcastReply);
BENCHMARK(BM_BroadcastReplyFloor);
BENCHMARK(BM_HandOff);
