// bench_receive_path: the finder's work per datagram after the kernel's, from
// the receive loop's hand-over to where the registry would call a forward
// callback (none is set), without a socket: a multicast worker handed the
// flood's answers (ten devices in turn, each from an address of its own, the
// simulator's own bytes, as bench_lan_flood sends them) with the registry as
// its result callback. Made to be counted by callgrind (scripts/bench).
//   bench_receive_path [DATAGRAMS]
#include "DeviceSearchInterface.h"
#include "RawSender.h"
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceThread/SearchDeviceMulticastThread.h"
#include "SimWire.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const long datagrams = argc > 1 ? std::atol(argv[1]) : 100000;
    // The registry's factory line goes nowhere, as in bench_lan.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 2;
    const int kDevices = 10;
    std::vector<std::vector<char>> buffers;
    std::vector<int> lengths;
    std::vector<std::string> senders; // the finder keys an entry by the sender's address
    nasscout::sim::SimDevice base;
    base.id = "bench";
    base.host = "nas";
    for (int i = 0; i < kDevices; ++i) {
        nasscout::sim::SimDevice device = nasscout::sim::BurstDevice(base, i + 1);
        senders.push_back("10.231.200." + std::to_string(i + 1));
        device.location = senders.back();
        const std::string answer = nasscout::sim::SearchAnswer(device, "");
        buffers.emplace_back(1025, '\0'); // the receive loop's buffer: the datagram, then a zero
        std::memcpy(buffers.back().data(), answer.data(), answer.size());
        lengths.push_back(static_cast<int>(answer.size()));
    }
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    // What DeviceSearchDllInit sets up, without starting the library.
    CSearchDeviceClient::SetResultCallback(&CDeviceSearchInterface::SearchDeviceRecallHandle);
    CSearchDeviceMulticastThread worker; // no socket
    for (long n = 0; n < datagrams; ++n) {
        const std::size_t at = static_cast<std::size_t>(n % kDevices);
        worker.HandleReceiveInfo(buffers[at].data(), lengths[at], senders[at]);
    }
    std::vector<deviceinfo> list;
    registry.GetDeviceList(list);
    std::fprintf(stderr, "bench_receive_path: %ld datagrams, %zu devices\n", datagrams, list.size());
    return list.size() == static_cast<std::size_t>(kDevices) ? 0 : 1;
}
