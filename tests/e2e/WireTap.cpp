/*
 * Receives datagrams through a UDP probe placed in a device host and passes them on with their
 * source and their destination address. ReceiveFrom filters what Receive delivers.
 */
#include "WireTap.h"

namespace e2e {

WireTap::WireTap(const std::string& ns, uint16_t port, const std::string& group)
    : m_probe(nasscout::lan::UdpProbe::In(ns, {port, "0.0.0.0", false, true}))
{
    if (!group.empty())
        m_probe.JoinGroup(group);
}

std::optional<TappedDatagram> WireTap::Receive(std::chrono::milliseconds timeout)
{
    std::optional<nasscout::lan::Datagram> datagram = m_probe.Receive(timeout);
    if (!datagram)
        return std::nullopt;
    return TappedDatagram{datagram->Text(), datagram->fromAddress, datagram->fromPort, datagram->toAddress};
}

std::optional<TappedDatagram> WireTap::ReceiveFrom(const std::string& fromAddress, const std::string& prefix,
                                                   std::chrono::milliseconds timeout)
{
    // One deadline covers the whole call, so skipped datagrams cannot prolong it: with a timeout
    // of 10 s and an unwanted datagram after 4 s, the next Receive gets 6 s.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        // Zero still passes: a remainder under a millisecond is cut to 0 and gets one last try.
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
