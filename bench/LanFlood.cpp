// bench_lan_flood: sends the simulator's own device answers (or alive notices)
// at one address, K devices in turn, as fast as the socket takes them or at a
// set rate. Only ever run inside a host of the simulated LAN.
//   bench_lan_flood ADDRESS:PORT DEVICES COUNT [answer|alive] [RATE] [FIRST] [NET]
// Device i (FIRST, FIRST + 1, ...; RATE 0: as fast as it goes) sends from
// FloodAddress(NET, i) (NET 200 unless given) and names it in LOCATION, so the
// finder keeps K entries; the host must have those addresses already.
// Prints "sent N failed F seconds S".
#include "FloodAddress.h"
#include "RawSender.h"
#include "SimWire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace nasscout::sim;
using nasscout::bench::FloodAddress;

namespace {

// The source address of one datagram, as IP_PKTINFO ancillary data.
union SourceControl {
    cmsghdr header;
    char bytes[CMSG_SPACE(sizeof(in_pktinfo))];
};

// Fills control with `address` as the source; false when the address is not
// one of this host's (a send from it would fail).
bool SetSource(SourceControl& control, const std::string& address)
{
    in_pktinfo info{};
    if (inet_pton(AF_INET, address.c_str(), &info.ipi_spec_dst) != 1)
        return false;
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_addr = info.ipi_spec_dst;
    const bool local = probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&own), sizeof own) == 0;
    if (probe >= 0)
        close(probe);
    std::memset(&control, 0, sizeof control);
    control.header.cmsg_level = IPPROTO_IP;
    control.header.cmsg_type = IP_PKTINFO;
    control.header.cmsg_len = CMSG_LEN(sizeof info);
    std::memcpy(CMSG_DATA(&control.header), &info, sizeof info);
    return local;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ADDRESS:PORT DEVICES COUNT [answer|alive] [RATE] [FIRST] [NET]\n",
                     argv[0]);
        return 2;
    }
    std::string to = argv[1];
    std::string address = to.substr(0, to.rfind(':'));
    int port = std::atoi(to.c_str() + to.rfind(':') + 1);
    long devices = std::atol(argv[2]);
    long count = std::atol(argv[3]);
    bool alive = argc > 4 && std::strcmp(argv[4], "alive") == 0;
    double rate = argc > 5 ? std::atof(argv[5]) : 0;
    long first = argc > 6 ? std::atol(argv[6]) : 0;
    int net = argc > 7 ? std::atoi(argv[7]) : 200;
    if (devices < 1 || count < 1 || port < 1)
        return 2;

    SimDevice base;
    base.id = "bench";
    base.host = "nas";
    std::vector<std::string> payloads;
    std::vector<SourceControl> sources(static_cast<std::size_t>(devices));
    for (long i = first; i < first + devices; ++i) {
        SimDevice device = BurstDevice(base, i + 1);
        device.location = FloodAddress(net, i);
        if (!SetSource(sources[static_cast<std::size_t>(i - first)], device.location)) {
            std::fprintf(stderr, "bench_lan_flood: %s is no address of this host\n", device.location.c_str());
            return 2;
        }
        payloads.push_back(alive ? Notify(device, "", true) : SearchAnswer(device, ""));
    }

    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    // Group traffic need not come back to this host.
    int off = 0;
    if (fd < 0 || inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1 ||
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &off, sizeof off) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        std::perror("bench_lan_flood");
        return 2;
    }

    // Batches of sendmmsg keep the sender ahead of any receiver.
    const long kBatch = rate > 0 ? 1 : 32;
    std::vector<mmsghdr> messages(static_cast<std::size_t>(kBatch));
    std::vector<iovec> vectors(static_cast<std::size_t>(kBatch));
    long sent = 0, failed = 0, next = 0;
    auto start = std::chrono::steady_clock::now();
    while (sent + failed < count) {
        long batch = std::min(kBatch, count - sent - failed);
        for (long b = 0; b < batch; ++b) {
            const std::size_t at = static_cast<std::size_t>((next + b) % devices);
            const std::string& p = payloads[at];
            vectors[b].iov_base = const_cast<char*>(p.data());
            vectors[b].iov_len = p.size();
            messages[b] = mmsghdr{};
            messages[b].msg_hdr.msg_iov = &vectors[b];
            messages[b].msg_hdr.msg_iovlen = 1;
            messages[b].msg_hdr.msg_control = sources[at].bytes;
            messages[b].msg_hdr.msg_controllen = sizeof sources[at].bytes;
        }
        int n = sendmmsg(fd, messages.data(), static_cast<unsigned>(batch), 0);
        if (n <= 0) {
            ++failed; // ENOBUFS or a refused port: count it and go on
            ++next;
            std::this_thread::yield();
            continue;
        }
        sent += n;
        next += n;
        if (rate > 0) {
            auto due = start + std::chrono::duration<double>(static_cast<double>(sent + failed) / rate);
            std::this_thread::sleep_until(due);
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("sent %ld failed %ld seconds %.3f\n", sent, failed, seconds);
    close(fd);
    return 0;
}
