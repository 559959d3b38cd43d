#include "SimWire.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace nasscout::sim {
namespace {

constexpr const char* kCacheControl = "max-age=1800";

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

bool IsBroadcastRequest(const uint8_t* data, std::size_t length)
{
    return length == kBroadcastLength && data[0] == 11;
}

std::string BroadcastText(const SimDevice& device)
{
    return "id=" + device.id + "&host=" + device.host + "&vendor=" + device.maker +
           "&product=" + device.product;
}

BroadcastPacket BroadcastReply(const SimDevice& device)
{
    BroadcastPacket packet{};
    packet[0] = 12;
    packet[1] = 1;
    std::string text = BroadcastText(device);
    std::memcpy(packet.data() + kBroadcastTextOffset, text.data(),
                std::min(text.size(), kBroadcastTextLength));
    return packet;
}

std::string ServerValue(const SimDevice& device)
{
    return "ZEXA/" + device.version + ", UPnP/1.0, " + device.maker + "/" + device.host + "/" +
           device.product + "/" + device.extra;
}

std::string LocationUrl(const SimDevice& device, const std::string& ownAddress)
{
    const std::string& address = device.location.empty() ? ownAddress : device.location;
    return "http://" + address + ":" + std::to_string(device.port) + "/description.xml";
}

std::string UsnValue(const SimDevice& device) { return "uuid:" + device.id + "::upnp:rootdevice"; }

std::string SearchAnswer(const SimDevice& device, const std::string& ownAddress)
{
    return std::string("HTTP/1.1 200 OK\r\n") + "CACHE-CONTROL: " + kCacheControl + "\r\n" + "EXT:\r\n" +
           "LOCATION: " + LocationUrl(device, ownAddress) + "\r\n" + "SERVER: " + ServerValue(device) +
           "\r\n" + "ST: " + kSearchTarget + "\r\n" + "USN: " + UsnValue(device) + "\r\n" + "\r\n";
}

std::string Notify(const SimDevice& device, const std::string& ownAddress, bool alive)
{
    return std::string("NOTIFY * HTTP/1.1\r\n") + "HOST: " + kGroup + ":" + std::to_string(kSsdpPort) +
           "\r\n" + "CACHE-CONTROL: " + kCacheControl + "\r\n" +
           "LOCATION: " + LocationUrl(device, ownAddress) + "\r\n" + "NT: upnp:rootdevice\r\n" +
           "NTS: " + (alive ? "ssdp:alive" : "ssdp:byebye") + "\r\n" + "SERVER: " + ServerValue(device) +
           "\r\n" + "USN: " + UsnValue(device) + "\r\n" + "\r\n";
}

std::optional<SearchRequest> ParseSearchRequest(std::string_view datagram)
{
    std::size_t end = datagram.find("\r\n");
    if (end == std::string_view::npos || Trim(datagram.substr(0, end)) != "M-SEARCH * HTTP/1.1")
        return std::nullopt;
    SearchRequest request;
    std::size_t start = end + 2;
    while (start < datagram.size()) {
        end = datagram.find('\n', start);
        std::string_view line = datagram.substr(start, end == std::string_view::npos ? end : end - start);
        start = end == std::string_view::npos ? datagram.size() : end + 1;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string name = Lower(Trim(line.substr(0, colon)));
        std::string_view value = Trim(line.substr(colon + 1));
        if (name == "st") {
            request.st = std::string(value);
        } else if (name == "mx") {
            int mx = 0;
            for (char c : value) {
                if (c < '0' || c > '9' || mx > 1000) {
                    mx = 0;
                    break;
                }
                mx = mx * 10 + (c - '0');
            }
            request.mx = mx;
        }
    }
    return request;
}

std::string Printable(const uint8_t* data, std::size_t length, std::size_t limit)
{
    std::string out;
    for (std::size_t i = 0; i < length && i < limit; ++i) {
        uint8_t c = data[i];
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (c >= 0x20 && c < 0x7f)
            out += char(c);
        else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (length > limit)
        out += "...";
    return out;
}

} // namespace nasscout::sim
