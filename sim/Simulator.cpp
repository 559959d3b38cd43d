#include "Simulator.h"

#include "SimLog.h"
#include "SimWire.h"

#include <chrono>

namespace nasscout::sim {

namespace asio = boost::asio;
using udp = asio::ip::udp;

Simulator::Simulator(asio::io_context& io, std::vector<SimDevice> devices, SimulatorOptions options)
    : m_io(io), m_devices(std::move(devices)), m_gone(m_devices.size(), false), m_options(std::move(options)),
      m_broadcast(io), m_ssdp(io), m_notifyTimer(io), m_random(std::random_device{}())
{
}

void Simulator::Start()
{
    m_broadcast.open(udp::v4());
    m_broadcast.set_option(asio::socket_base::reuse_address(true));
    m_broadcast.set_option(asio::socket_base::broadcast(true));
    m_broadcast.bind(udp::endpoint(asio::ip::address_v4::any(), kDeviceBroadcastPort));

    m_ssdp.open(udp::v4());
    m_ssdp.set_option(asio::socket_base::reuse_address(true));
    m_ssdp.bind(udp::endpoint(asio::ip::address_v4::any(), kSsdpPort));
    m_ssdp.set_option(asio::ip::multicast::join_group(asio::ip::make_address_v4(kGroup)));

    Log("ready: %zu device(s), broadcast port %u, group %s:%u, address %s", m_devices.size(),
        unsigned(kDeviceBroadcastPort), kGroup, unsigned(kSsdpPort), m_options.ownAddress.c_str());
    ReceiveBroadcast();
    ReceiveSsdp();
    AnnounceAll(true);
    ScheduleNotify();
    ScheduleByebyes();
}

void Simulator::Stop()
{
    if (m_stopped)
        return;
    AnnounceAll(false);
    m_stopped = true;
    m_notifyTimer.cancel();
    for (auto& timer : m_byebyeTimers)
        timer->cancel();
    boost::system::error_code ignored;
    m_broadcast.close(ignored);
    m_ssdp.close(ignored);
}

void Simulator::SendTo(udp::socket& socket, const udp::endpoint& to, const void* data, std::size_t length,
                       const char* what, const SimDevice& device)
{
    boost::system::error_code error;
    socket.send_to(asio::buffer(data, length), to, 0, error);
    if (error)
        Log("send error to %s:%u (%s id=%s): %s", to.address().to_string().c_str(), unsigned(to.port()), what,
            device.id.c_str(), error.message().c_str());
    else
        Log("send %zu bytes to %s:%u %s id=%s", length, to.address().to_string().c_str(), unsigned(to.port()),
            what, device.id.c_str());
}

void Simulator::ReceiveBroadcast()
{
    m_broadcast.async_receive_from(asio::buffer(m_broadcastBuffer), m_broadcastFrom,
                                   [this](const boost::system::error_code& error, std::size_t length) {
                                       if (error || m_stopped)
                                           return;
                                       OnBroadcast(length);
                                       ReceiveBroadcast();
                                   });
}

void Simulator::ReceiveSsdp()
{
    m_ssdp.async_receive_from(asio::buffer(m_ssdpBuffer), m_ssdpFrom,
                              [this](const boost::system::error_code& error, std::size_t length) {
                                  if (error || m_stopped)
                                      return;
                                  OnSsdp(length);
                                  ReceiveSsdp();
                              });
}

void Simulator::OnBroadcast(std::size_t length)
{
    Log("recv %zu bytes from %s:%u on port %u: %s", length, m_broadcastFrom.address().to_string().c_str(),
        unsigned(m_broadcastFrom.port()), unsigned(kDeviceBroadcastPort),
        Printable(m_broadcastBuffer.data(), length, 24).c_str());
    if (!IsBroadcastRequest(m_broadcastBuffer.data(), length))
        return;
    udp::endpoint to(m_broadcastFrom.address(), kFinderBroadcastPort);
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        if (!m_devices[i].broadcast || m_gone[i])
            continue;
        BroadcastPacket reply = BroadcastReply(m_devices[i]);
        SendTo(m_broadcast, to, reply.data(), reply.size(), "broadcast-reply", m_devices[i]);
    }
}

void Simulator::OnSsdp(std::size_t length)
{
    Log("recv %zu bytes from %s:%u on port %u: %s", length, m_ssdpFrom.address().to_string().c_str(),
        unsigned(m_ssdpFrom.port()), unsigned(kSsdpPort), Printable(m_ssdpBuffer.data(), length).c_str());
    std::optional<SearchRequest> request =
        ParseSearchRequest(std::string_view(reinterpret_cast<const char*>(m_ssdpBuffer.data()), length));
    if (!request || request->st != kSearchTarget)
        return;
    udp::endpoint searcher = m_ssdpFrom;
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        if (!m_devices[i].multicast || m_gone[i])
            continue;
        int delayMs = 0;
        if (m_options.answerDelay >= 0)
            delayMs = static_cast<int>(m_options.answerDelay * 1000);
        else if (!m_options.noDelay && request->mx > 0)
            delayMs = std::uniform_int_distribution<int>(0, std::min(request->mx, 120) * 1000)(m_random);
        // The handler owns its timer; Stop() makes every pending one a no-op.
        auto timer = std::make_shared<asio::steady_timer>(m_io, std::chrono::milliseconds(delayMs));
        timer->async_wait([this, i, searcher, timer](const boost::system::error_code& error) {
            if (error || m_stopped || m_gone[i])
                return;
            std::string answer = SearchAnswer(m_devices[i], m_options.ownAddress);
            SendTo(m_ssdp, searcher, answer.data(), answer.size(), "search-answer", m_devices[i]);
        });
    }
}

void Simulator::AnnounceAll(bool alive)
{
    udp::endpoint group(asio::ip::make_address_v4(kGroup), kSsdpPort);
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        if (!m_devices[i].notify || m_gone[i])
            continue;
        std::string notice = Notify(m_devices[i], m_options.ownAddress, alive);
        SendTo(m_ssdp, group, notice.data(), notice.size(), alive ? "notify-alive" : "notify-byebye",
               m_devices[i]);
    }
}

void Simulator::ScheduleNotify()
{
    if (m_options.notifyInterval <= 0)
        return;
    m_notifyTimer.expires_after(std::chrono::milliseconds(long(m_options.notifyInterval * 1000)));
    m_notifyTimer.async_wait([this](const boost::system::error_code& error) {
        if (error || m_stopped)
            return;
        AnnounceAll(true);
        ScheduleNotify();
    });
}

void Simulator::ScheduleByebyes()
{
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i].byebyeAfter <= 0)
            continue;
        auto timer = std::make_unique<asio::steady_timer>(
            m_io, std::chrono::milliseconds(long(m_devices[i].byebyeAfter * 1000)));
        timer->async_wait([this, i](const boost::system::error_code& error) {
            if (error || m_stopped || m_gone[i])
                return;
            if (m_devices[i].notify) {
                udp::endpoint group(asio::ip::make_address_v4(kGroup), kSsdpPort);
                std::string notice = Notify(m_devices[i], m_options.ownAddress, false);
                SendTo(m_ssdp, group, notice.data(), notice.size(), "notify-byebye", m_devices[i]);
            }
            m_gone[i] = true;
        });
        m_byebyeTimers.push_back(std::move(timer));
    }
}

} // namespace nasscout::sim
