// Helpers shared by the multicast and per-address worker tests: a recording
// result callback, the search log read back as messages, a plain UDP peer
// standing in for a device, and shell steps for the test's own namespace.
#pragma once

#include "Common/CommonStruct.h"
#include "TestSupport.h"

#include <boost/asio.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace searchtest {

struct Reported {
    deviceinfo record;
    int port = 0;
};

// Installs a result callback that keeps a copy of every record it is given.
void InstallRecorder();
int (*RecorderCallback())(void*, int);
std::vector<Reported> Reports();

// Switches the search log on into a fresh temporary folder.
void StartLog();
// The log's messages in order, each without its stamp and line end.
std::vector<std::string> LogMessages();
std::size_t CountLog(const std::string& message);
// Index of the first message equal to the text at or after from, or npos.
std::size_t FindLog(const std::string& message, std::size_t from = 0);
std::size_t FindLogPrefix(const std::string& prefix, std::size_t from = 0);

// The test kit's one bounded wait.
using nasscout::test::WaitUntil;

// Runs a command of this namespace's set-up (ip ...); true when it succeeded.
bool Shell(const std::string& command);

// A bare UDP socket: a device, or a program that holds a port.
class UdpPeer {
  public:
    UdpPeer(const std::string& address, unsigned short port, bool joinGroup = false);
    struct Datagram {
        std::string bytes;
        boost::asio::ip::udp::endpoint from;
    };
    std::optional<Datagram> Receive(std::chrono::milliseconds limit = std::chrono::seconds(10));
    void SendTo(const std::string& bytes, const boost::asio::ip::udp::endpoint& to);

  private:
    boost::asio::io_context m_io;
    boost::asio::ip::udp::socket m_socket;
};

// A search answer of a ZORVA device, as the parser expects one.
std::string SearchAnswer(const std::string& uuid, const std::string& location = "");

} // namespace searchtest
