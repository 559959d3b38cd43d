/*
 * Sends raw UDP datagrams from one socket for the simulator: either the given payload repeated
 * count times, or a burst in which each datagram is built for a differently numbered device.
 * SendRaw drives the loop and calls Generate for each burst datagram, which derives the device and
 * its location from the running number. A failed send is logged and counted without ending the
 * run, while errors in socket setup or in the options are thrown.
 */
#include "RawSender.h"

#include "SimLog.h"
#include "SimWire.h"

#include <boost/asio.hpp>

#include <cctype>
#include <stdexcept>
#include <thread>

namespace nasscout::sim {

namespace asio = boost::asio;
using udp = asio::ip::udp;

std::vector<uint8_t> ParseHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    // The first digit of a pair waiting for its second, or -1 between pairs. "4D:5a" gives the
    // bytes 0x4D and 0x5A; separators are skipped even inside a pair.
    int high = -1;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == ':')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw std::invalid_argument(std::string("not a hex digit: ") + c);
        int value = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(uint8_t(high * 16 + value));
            high = -1;
        }
    }
    // A digit left waiting means the last byte is incomplete.
    if (high >= 0)
        throw std::invalid_argument("odd number of hex digits");
    return bytes;
}

// Only id and host get the number, so base id "X" with n = 3 becomes "X-3"; the other fields are
// copied.
SimDevice BurstDevice(const SimDevice& base, long n)
{
    SimDevice device = base;
    device.id = base.id + "-" + std::to_string(n);
    device.host = base.host + "-" + std::to_string(n);
    return device;
}

std::string BurstLocation(const std::string& first, long n)
{
    boost::system::error_code error;
    asio::ip::address_v4 address = asio::ip::make_address_v4(first, error);
    if (error || n < 1)
        throw std::invalid_argument("not an IPv4 address: " + first);
    // Summed in a wider type so that running past the last address shows instead of wrapping to
    // zero. n counts from 1 and n = 1 gives first itself; if first ends in .254, n = 3 carries
    // into the third octet and ends in .0.
    const unsigned long long value = address.to_uint() + static_cast<unsigned long long>(n - 1);
    if (value > 0xFFFFFFFFull)
        throw std::invalid_argument("burst locations run past 255.255.255.255 from " + first);
    return asio::ip::address_v4(static_cast<asio::ip::address_v4::uint_type>(value)).to_string();
}

namespace {

std::string Generate(const RawOptions& options, long n)
{
    SimDevice device = BurstDevice(options.burstTemplate, n);
    if (!options.burstLocationFrom.empty())
        device.location = BurstLocation(options.burstLocationFrom, n);
    switch (options.burstKind) {
    case BurstKind::Broadcast: {
        BroadcastPacket packet = BroadcastReply(device);
        // Built from the iterator range, so zero bytes inside the packet are kept.
        return std::string(packet.begin(), packet.end());
    }
    case BurstKind::Alive:
        return Notify(device, options.ownAddress, true);
    case BurstKind::Byebye:
        return Notify(device, options.ownAddress, false);
    case BurstKind::SearchAnswer:
        break;
    }
    return SearchAnswer(device, options.ownAddress);
}

} // namespace

// A positive burst takes precedence over payload and count. Returns the number of datagrams that
// failed, 0 when there was nothing to send.
long SendRaw(const RawOptions& options)
{
    asio::io_context io;
    udp::socket socket(io);
    socket.open(udp::v4());
    socket.set_option(asio::socket_base::reuse_address(true));
    // Without this option the system refuses to send to a broadcast address.
    socket.set_option(asio::socket_base::broadcast(true));
    socket.bind(udp::endpoint(asio::ip::address_v4::any(), options.fromPort));
    udp::endpoint to(asio::ip::make_address_v4(options.toAddress), options.toPort);
    // Read back from the socket because with fromPort 0 the system picks the port at bind.
    unsigned fromPort = socket.local_endpoint().port();

    long failures = 0;
    long total = options.burst > 0 ? options.burst : options.count;
    for (long n = 1; n <= total; ++n) {
        // Declared outside the branch because data points into it until the send is done.
        std::string generated;
        const uint8_t* data = options.payload.data();
        std::size_t length = options.payload.size();
        if (options.burst > 0) {
            generated = Generate(options, n);
            data = reinterpret_cast<const uint8_t*>(generated.data());
            length = generated.size();
        }
        boost::system::error_code error;
        // A full queue on a fast loop reports ENOBUFS: give it a moment, once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            socket.send_to(asio::buffer(data, length), to, 0, error);
            if (error != asio::error::no_buffer_space)
                break;
            std::this_thread::yield();
        }
        // Holds the result of the last attempt, so a retry that succeeded counts as sent.
        if (error) {
            ++failures;
            Log("send error %ld to %s:%u from port %u: %s", n, options.toAddress.c_str(),
                unsigned(options.toPort), fromPort, error.message().c_str());
        } else if (!options.quiet) {
            Log("send %zu bytes to %s:%u from port %u raw %ld: %s", length, options.toAddress.c_str(),
                unsigned(options.toPort), fromPort, n, Printable(data, length, 48).c_str());
        }
    }
    Log("raw done: %ld sent, %ld failed", total - failures, failures);
    return failures;
}

} // namespace nasscout::sim
