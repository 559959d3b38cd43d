#include "WireTap.h"

#include "UdpProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace e2e {
namespace {

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error("wire tap: " + what + ": " + std::strerror(errno));
}

std::string Text(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

} // namespace

WireTap::WireTap(const std::string& ns, uint16_t port, const std::string& group)
{
    nasscout::lan::NetnsScope scope(ns);
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        Fail("socket");
    int on = 1;
    if (setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) {
        close(m_fd);
        Fail("options");
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close(m_fd);
        Fail("bind port " + std::to_string(port) + " in " + ns);
    }
    if (!group.empty()) {
        ip_mreq request{};
        inet_pton(AF_INET, group.c_str(), &request.imr_multiaddr);
        request.imr_interface.s_addr = htonl(INADDR_ANY);
        if (setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0) {
            close(m_fd);
            Fail("join " + group + " in " + ns);
        }
    }
}

WireTap::~WireTap()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::optional<TappedDatagram> WireTap::Receive(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        pollfd entry{m_fd, POLLIN, 0};
        int ready = poll(&entry, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            Fail("poll");
        if (ready == 0)
            return std::nullopt;

        char data[65536];
        char control[CMSG_SPACE(sizeof(in_pktinfo))];
        sockaddr_in from{};
        iovec vector{data, sizeof data};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t n = recvmsg(m_fd, &message, 0);
        if (n < 0)
            Fail("recvmsg");

        TappedDatagram datagram;
        datagram.bytes.assign(data, static_cast<std::size_t>(n));
        datagram.fromAddress = Text(from.sin_addr);
        datagram.fromPort = ntohs(from.sin_port);
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(header), sizeof info);
                datagram.toAddress = Text(info.ipi_addr);
            }
        }
        return datagram;
    }
}

std::optional<TappedDatagram> WireTap::ReceiveFrom(const std::string& fromAddress, const std::string& prefix,
                                                   std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() < 0)
            return std::nullopt;
        std::optional<TappedDatagram> datagram = Receive(left);
        if (!datagram)
            return std::nullopt;
        if (datagram->fromAddress == fromAddress && datagram->bytes.compare(0, prefix.size(), prefix) == 0)
            return datagram;
    }
}

} // namespace e2e
