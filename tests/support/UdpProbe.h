// A plain IPv4 UDP socket for tests that play the finder's or a listener's
// side of an exchange by hand, with bounded receives.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nasscout::lan {

struct Datagram {
    std::vector<uint8_t> bytes;
    std::string fromAddress;
    uint16_t fromPort = 0;
    std::string toAddress; // the IP header's destination: tells a broadcast or group datagram apart
    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
    // "address:port" of the sender.
    std::string From() const { return fromAddress + ":" + std::to_string(fromPort); }
};

class UdpProbe {
  public:
    struct Options {
        uint16_t port = 0;               // 0: any
        std::string address = "0.0.0.0"; // wildcard: receives broadcast and multicast
        bool broadcast = false;          // SO_BROADCAST, needed to send to 255.255.255.255
        bool reuseAddress = false;
    };

    // Opens and binds in the calling thread's network namespace; throws on failure.
    UdpProbe();
    explicit UdpProbe(const Options& options);
    // Bound to address:port, nothing else set.
    UdpProbe(const std::string& address, uint16_t port);
    // The same, in host ns (the socket stays there; the thread comes back).
    static UdpProbe In(const std::string& ns, const Options& options);
    UdpProbe(UdpProbe&& other) noexcept;
    UdpProbe& operator=(UdpProbe&&) = delete;
    UdpProbe(const UdpProbe&) = delete;
    ~UdpProbe();

    // Joins the group on the default interface (needs a route, which every LAN host has).
    void JoinGroup(const std::string& group = "239.143.255.250");
    void SendTo(const std::string& address, uint16_t port, const void* data, std::size_t length);
    void SendTo(const std::string& address, uint16_t port, const std::string& data);
    void SendTo(const std::string& address, uint16_t port, const std::vector<char>& data);
    // The next datagram, or nullopt after timeout.
    std::optional<Datagram> Receive(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    uint16_t Port() const;
    int Fd() const { return m_fd; }

  private:
    int m_fd = -1;
};

// Moves the calling thread into network namespace ns for the scope's life;
// sockets opened meanwhile stay in ns. Threads started meanwhile inherit it.
class NetnsScope {
  public:
    explicit NetnsScope(const std::string& ns);
    ~NetnsScope();
    NetnsScope(const NetnsScope&) = delete;
    NetnsScope& operator=(const NetnsScope&) = delete;

  private:
    int m_original = -1;
};

} // namespace nasscout::lan
