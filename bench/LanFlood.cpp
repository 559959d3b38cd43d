// bench_lan_flood: sends the simulator's own device answers (or alive notices)
// at one address, K devices in turn, as fast as the socket takes them or at a
// set rate. Only ever run inside a host of the simulated LAN.
//   bench_lan_flood ADDRESS:PORT DEVICES COUNT [answer|alive] [RATE] [FIRST]
// Device i (FIRST, FIRST + 1, ...; RATE 0: as fast as it goes) names itself in
// LOCATION as an address of its own, so the finder keeps K entries. Prints "sent N failed F seconds S".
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

namespace {

std::string LocationOf(long i)
{
    return "10.231." + std::to_string(200 + i / 250) + "." + std::to_string(i % 250 + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ADDRESS:PORT DEVICES COUNT [answer|alive] [RATE] [FIRST]\n", argv[0]);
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
    if (devices < 1 || count < 1 || port < 1)
        return 2;

    SimDevice base;
    base.id = "bench";
    base.host = "nas";
    std::vector<std::string> payloads;
    for (long i = first; i < first + devices; ++i) {
        SimDevice device = BurstDevice(base, i + 1);
        device.location = LocationOf(i);
        payloads.push_back(alive ? Notify(device, "", true) : SearchAnswer(device, ""));
    }

    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1 ||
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
            const std::string& p = payloads[static_cast<std::size_t>((next + b) % devices)];
            vectors[b].iov_base = const_cast<char*>(p.data());
            vectors[b].iov_len = p.size();
            messages[b] = mmsghdr{};
            messages[b].msg_hdr.msg_iov = &vectors[b];
            messages[b].msg_hdr.msg_iovlen = 1;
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
