/*
 * Sends and receives IPv4 datagrams for tests, also from inside a named network namespace. The
 * constructor taking Options creates, configures and binds the socket, and the other ways to make
 * a bound probe lead to it. Receive waits up to a deadline and reports the sender and the address
 * the datagram was sent to. NetnsScope moves the calling thread into a namespace and back; In
 * needs it only while the socket is created, as a socket stays in the namespace it was made in.
 * Fail reads errno, which must still hold the failed call's error.
 */
#include "UdpProbe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace nasscout::lan {
namespace {

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

sockaddr_in Endpoint(const std::string& address, uint16_t port)
{
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    // inet_pton reports malformed text by returning 0 without setting errno, hence a separate
    // exception instead of Fail.
    if (inet_pton(AF_INET, address.c_str(), &endpoint.sin_addr) != 1)
        throw std::invalid_argument("not an IPv4 address: " + address);
    return endpoint;
}

UdpProbe::Options Bound(const std::string& address, uint16_t port)
{
    UdpProbe::Options options;
    options.address = address;
    options.port = port;
    return options;
}

std::string Text(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

} // namespace

UdpProbe::UdpProbe() : UdpProbe(Options{}) {}

UdpProbe::UdpProbe(const Options& options)
{
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        Fail("socket");
    int on = 1;
    // Without SO_BROADCAST the kernel refuses to send to a broadcast address.
    if (options.broadcast && setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        Fail("SO_BROADCAST");
    if (options.reuseAddress && setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        Fail("SO_REUSEADDR");
    // Makes the kernel attach the destination address to each datagram; Receive takes toAddress
    // from it.
    if (setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0)
        Fail("IP_PKTINFO");
    sockaddr_in local = Endpoint(options.address, options.port);
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        // The destructor does not run when a constructor throws, so the socket is closed here.
        // close may change errno, so bind's error is kept for the message.
        int error = errno;
        close(m_fd);
        errno = error;
        Fail("bind " + options.address + ":" + std::to_string(options.port));
    }
}

UdpProbe::UdpProbe(const std::string& address, uint16_t port) : UdpProbe(Bound(address, port)) {}

UdpProbe UdpProbe::In(const std::string& ns, const Options& options)
{
    // The result is built before scope is destroyed, so the socket opens inside ns and the thread
    // returns afterwards, even when the constructor throws.
    NetnsScope scope(ns);
    return UdpProbe(options);
}

UdpProbe::UdpProbe(UdpProbe&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

UdpProbe::~UdpProbe()
{
    if (m_fd >= 0)
        close(m_fd);
}

void UdpProbe::JoinGroup(const std::string& group)
{
    ip_mreq request{};
    if (inet_pton(AF_INET, group.c_str(), &request.imr_multiaddr) != 1)
        throw std::invalid_argument("not an IPv4 group: " + group);
    // INADDR_ANY leaves the choice of interface to the kernel.
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    if (setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0)
        Fail("join " + group);
}

void UdpProbe::SendTo(const std::string& address, uint16_t port, const void* data, std::size_t length)
{
    sockaddr_in to = Endpoint(address, port);
    // A datagram is sent whole or not at all, so success means exactly the full length.
    if (sendto(m_fd, data, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != ssize_t(length))
        Fail("send to " + address + ":" + std::to_string(port));
}

void UdpProbe::SendTo(const std::string& address, uint16_t port, const std::string& data)
{
    SendTo(address, port, data.data(), data.size());
}

void UdpProbe::SendTo(const std::string& address, uint16_t port, const std::vector<char>& data)
{
    SendTo(address, port, data.data(), data.size());
}

std::optional<Datagram> UdpProbe::Receive(std::chrono::milliseconds timeout)
{
    // The deadline is fixed once, so restarting after a signal does not lengthen the wait.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        pollfd entry{m_fd, POLLIN, 0};
        // Time left may already be negative, and poll would take a negative timeout as no limit.
        int ready = poll(&entry, 1, int(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            Fail("poll");
        if (ready == 0)
            return std::nullopt;
        Datagram datagram;
        // Larger than any IPv4 UDP payload, which is at most 65535 - 20 - 8 = 65507 bytes, so
        // nothing is cut off.
        datagram.bytes.resize(65536);
        sockaddr_in from{};
        char control[CMSG_SPACE(sizeof(in_pktinfo))];
        iovec vector{datagram.bytes.data(), datagram.bytes.size()};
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
        // Zero bytes is a valid empty datagram, not an end of input.
        datagram.bytes.resize(std::size_t(n));
        datagram.fromAddress = Text(from.sin_addr);
        datagram.fromPort = ntohs(from.sin_port);
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                // Copied out because the control data need not be aligned for the struct.
                std::memcpy(&info, CMSG_DATA(header), sizeof info);
                datagram.toAddress = Text(info.ipi_addr);
            }
        }
        return datagram;
    }
}

uint16_t UdpProbe::Port() const
{
    // Asks the socket itself, so after binding to port 0 this gives the port the kernel chose. A
    // failed query gives 0.
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

NetnsScope::NetnsScope(const std::string& ns)
{
    // Network namespaces belong to threads, and /proc/self would show the main thread's. The
    // descriptor is the way back for the destructor, which must run on this same thread, since
    // setns moves only its caller.
    m_original = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_original < 0)
        Fail("open own network namespace");
    int target = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (target < 0) {
        close(m_original);
        Fail("open namespace " + ns);
    }
    int result = setns(target, CLONE_NEWNET);
    int error = errno;
    close(target);
    if (result != 0) {
        close(m_original);
        errno = error;
        Fail("enter namespace " + ns);
    }
}

NetnsScope::~NetnsScope()
{
    if (m_original >= 0) {
        setns(m_original, CLONE_NEWNET);
        close(m_original);
    }
}

} // namespace nasscout::lan
