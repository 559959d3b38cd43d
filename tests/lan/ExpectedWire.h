// The wire formats the simulator must produce, written out by hand so that
// the tests do not check the simulator against itself.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace nasscout::lan::expected {

// The search request the finder's multicast worker sends: 129 bytes.
inline const std::string kMSearch = "M-SEARCH * HTTP/1.1\r\n"
                                    "HOST: 239.143.255.250:1900\r\n"
                                    "ST: urn:schemas-upnp-org:device:HomeNasDevice:1\r\n"
                                    "MAN: \"ssdp:discover\"\r\n"
                                    "MX: 3\r\n"
                                    "\r\n";

// The default broadcast request: 0B 01 00 00 FF FF FF FF and 140 zero bytes.
inline std::array<uint8_t, 148> BroadcastRequest()
{
    std::array<uint8_t, 148> packet{};
    packet[0] = 0x0B;
    packet[1] = 0x01;
    packet[4] = packet[5] = packet[6] = packet[7] = 0xFF;
    return packet;
}

// op 12, type 1, zeros, the text from offset 20.
inline std::array<uint8_t, 148> BroadcastReply(const std::string& text)
{
    std::array<uint8_t, 148> packet{};
    packet[0] = 12;
    packet[1] = 1;
    std::memcpy(packet.data() + 20, text.data(), text.size() < 128 ? text.size() : 128);
    return packet;
}

// The device of the format tests, its LOCATION naming locationHost:5000.
inline std::string SearchAnswer(const std::string& locationHost)
{
    return "HTTP/1.1 200 OK\r\n"
           "CACHE-CONTROL: max-age=1800\r\n"
           "EXT:\r\n"
           "LOCATION: http://" +
           locationHost +
           ":5000/description.xml\r\n"
           "SERVER: ZEXA/2.1, UPnP/1.0, ZORVA/nas-one/NS-200/blue\r\n"
           "ST: urn:schemas-upnp-org:device:HomeNasDevice:1\r\n"
           "USN: uuid:dev-0001::upnp:rootdevice\r\n"
           "\r\n";
}

inline std::string Notify(const std::string& locationHost, const std::string& nts)
{
    return "NOTIFY * HTTP/1.1\r\n"
           "HOST: 239.143.255.250:1900\r\n"
           "CACHE-CONTROL: max-age=1800\r\n"
           "LOCATION: http://" +
           locationHost +
           ":5000/description.xml\r\n"
           "NT: upnp:rootdevice\r\n"
           "NTS: " +
           nts +
           "\r\n"
           "SERVER: ZEXA/2.1, UPnP/1.0, ZORVA/nas-one/NS-200/blue\r\n"
           "USN: uuid:dev-0001::upnp:rootdevice\r\n"
           "\r\n";
}

// That device on the simulator's command line.
inline const char* kDeviceOption =
    "id=dev-0001,host=nas-one,maker=ZORVA,product=NS-200,extra=blue,version=2.1";
inline const char* kBroadcastText = "id=dev-0001&host=nas-one&vendor=ZORVA&product=NS-200";

} // namespace nasscout::lan::expected
