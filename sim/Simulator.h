// Plays the devices: answers broadcast requests on port 68 and M-SEARCH on
// the group, announces them at start and every notifyInterval seconds, and
// says goodbye for each of them when stopped.
#pragma once

#include "SimDevice.h"

#include <boost/asio.hpp>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace nasscout::sim {

struct SimulatorOptions {
    std::string ownAddress;     // used in LOCATION unless a device names its own
    double notifyInterval = 30; // 0: only at start
    bool noDelay = false;       // answer M-SEARCH at once instead of after 0..MX s
    double answerDelay = -1;    // 0 or more: answer M-SEARCH after exactly this many seconds
};

class Simulator {
  public:
    Simulator(boost::asio::io_context& io, std::vector<SimDevice> devices, SimulatorOptions options);

    // Binds and joins; throws boost::system::system_error on failure.
    void Start();
    // Goodbye for every device still present, then the sockets close.
    void Stop();

  private:
    using udp = boost::asio::ip::udp;

    void ReceiveBroadcast();
    void ReceiveSsdp();
    void OnBroadcast(std::size_t length);
    void OnSsdp(std::size_t length);
    void AnnounceAll(bool alive);
    void ScheduleNotify();
    void ScheduleByebyes();
    void SendTo(udp::socket& socket, const udp::endpoint& to, const void* data, std::size_t length,
                const char* what, const SimDevice& device);

    boost::asio::io_context& m_io;
    std::vector<SimDevice> m_devices;
    std::vector<bool> m_gone;
    SimulatorOptions m_options;
    udp::socket m_broadcast;
    udp::socket m_ssdp;
    udp::endpoint m_broadcastFrom;
    udp::endpoint m_ssdpFrom;
    std::array<uint8_t, 2048> m_broadcastBuffer{};
    std::array<uint8_t, 2048> m_ssdpBuffer{};
    boost::asio::steady_timer m_notifyTimer;
    std::vector<std::unique_ptr<boost::asio::steady_timer>> m_byebyeTimers;
    std::mt19937 m_random;
    bool m_stopped = false;
};

} // namespace nasscout::sim
