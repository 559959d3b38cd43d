// Shared pieces of the broadcast worker's tests: the search log in a scratch
// directory, a result callback that keeps what it is given, and reply datagrams.
#pragma once

#include "Common/CommonStruct.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace broadcast_test {

// Switches the search log on into a fresh directory for this test process.
class ScratchLog {
  public:
    ScratchLog();
    ~ScratchLog();
    // Every stamped message of the log so far, without its stamp and CR LF.
    std::vector<std::string> Messages() const;
    // Messages that begin with prefix.
    std::vector<std::string> MessagesStartingWith(const std::string& prefix) const;
    bool Contains(const std::string& message) const;
    // Polls the log until it holds message, for at most timeout.
    bool WaitFor(const std::string& message,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  private:
    std::string m_dir;
};

// Installs a result callback that records copies of every record it gets. It
// stays installed: a receive thread may still report while the test ends.
class Results {
  public:
    Results();
    std::vector<deviceinfo> Records() const;
    std::vector<int> Ports() const;
    std::size_t Count() const;
    // Polls until at least count records arrived, for at most timeout.
    bool WaitForCount(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
};

// A datagram of size bytes: op, type, the marker, then text from offset 20 (cut
// at the datagram's end and at the 128 text bytes); the rest zero.
std::vector<char> MakeReply(const std::string& text, unsigned char op = 12, unsigned char type = 1,
                            std::size_t size = sizeof(dhcppacket));

// errno of binding a fresh UDP socket to ip:port, 0 when the bind worked.
int BindError(const char* ip, unsigned short port, bool reuse);

// The kernel's view of the UDP socket bound to this port, from /proc/net/udp.
struct UdpSocketState {
    bool found = false;
    unsigned long rxQueue = 0; // bytes waiting to be read
    unsigned long drops = 0;   // datagrams thrown away, for a full buffer among others
};
UdpSocketState ReadUdpSocketState(unsigned short port);

// Runs a command in this test's namespace; true when it exited with 0.
bool RunInNamespace(const std::string& command);

} // namespace broadcast_test
