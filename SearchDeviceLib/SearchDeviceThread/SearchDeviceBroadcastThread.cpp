#include "SearchDeviceBroadcastThread.h"

#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "ShowLog/ShowLog.h"

#include <algorithm>
#include <cstring>
#include <exception>

using boost::asio::ip::udp;
using SearchDeviceShowLog::io_log_on;
using SearchDeviceShowLog::io_printf;

namespace {

const int kPacketLength = static_cast<int>(sizeof(dhcppacket));
const std::size_t kTextLength = sizeof(dhcppacket::text);
const unsigned char kReplyOp = 12;
const unsigned short kDevicePort = 68;
// Every extracted value leaves the terminator of its 32-byte field in place.
const int kMaxValueLength = 31;

// Like strstr, but never looks past end: a full text field has no terminator.
const char* FindInText(const char* begin, const char* end, const char* key, std::size_t keyLength)
{
    if (static_cast<std::size_t>(end - begin) < keyLength)
        return nullptr;
    if (keyLength == 0)
        return begin;
    // The first match lying wholly inside: memchr jumps to each candidate first byte.
    const char* last = end - keyLength;
    for (const char* at = begin; at <= last; ++at) {
        at = static_cast<const char*>(std::memchr(at, key[0], static_cast<std::size_t>(last - at) + 1));
        if (at == nullptr)
            return nullptr;
        if (std::memcmp(at, key, keyLength) == 0)
            return at;
    }
    return nullptr;
}

} // namespace

CSearchDeviceBroadcastThread::~CSearchDeviceBroadcastThread() = default;

void CSearchDeviceBroadcastThread::InitSearchThread()
{
    try {
        io_printf("SendThread %d : Create Search Device Work Thread ", m_nLocalPort);
        m_Socket.open(udp::v4());
        m_Socket.set_option(boost::asio::socket_base::broadcast(true));
        m_Socket.bind(udp::endpoint(udp::v4(), static_cast<unsigned short>(m_nLocalPort)));
        StartReceiveThread();
    } catch (const std::exception& e) {
        SetUpFailed(e);
    }
}

int CSearchDeviceBroadcastThread::SendSearchCommandToDevice(dhcppacket& packet)
{
    try {
        io_printf("SendThread %d : Send Broadcast Search Command  ", m_nLocalPort);
        udp::endpoint devices(boost::asio::ip::address_v4::broadcast(), kDevicePort);
        m_Socket.send_to(boost::asio::buffer(&packet, sizeof packet), devices);
    } catch (const std::exception& e) {
        io_printf("SendThread %d : Send Broadcast Search Error : %s   ", m_nLocalPort, e.what());
    }
    return 0;
}

int CSearchDeviceBroadcastThread::SendSearchCommandToAddress(const boost::asio::ip::address_v4& address,
                                                             dhcppacket& packet)
{
    try {
        io_printf("SendThread %d : Send Broadcast Search Command To %s  ", m_nLocalPort,
                  address.to_string().c_str());
        m_Socket.send_to(boost::asio::buffer(&packet, sizeof packet), udp::endpoint(address, kDevicePort));
    } catch (const std::exception& e) {
        io_printf("SendThread %d : Send Broadcast Search Error : %s   ", m_nLocalPort, e.what());
    }
    return 0;
}

void CSearchDeviceBroadcastThread::HandleReceiveInfo(char* data, int length, std::string& fromIP)
{
    // Port 67 also gets ordinary DHCP traffic: anything but a reply's size is dropped quietly.
    if (length != kPacketLength)
        return;
    const bool log = io_log_on();
    if (log)
        io_printf("SendThread %d : Handle Broadcast Recive Information  ", m_nLocalPort);

    // All zero, gap included, so the block handed on holds nothing but what was parsed.
    deviceinfo record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.ttl = 60;

    dhcppacket packet;
    std::memcpy(&packet, data, sizeof packet);
    if (packet.op != kReplyOp) {
        io_printf("SendThread %d : Recive IP : %s is not Device ", m_nLocalPort, fromIP.c_str());
        return;
    }
    fromIP.copy(record.ip, std::min<std::size_t>(fromIP.size(), kMaxValueLength));

    if (HandleDeviceInfo(packet, record) == 1 && RememberIfNew(record)) {
        if (log)
            io_printf("SendThread %d : Handle Broadcast Recive Information Success ", m_nLocalPort);
        CSearchDeviceClient::HandleDeviceMessage(&record, static_cast<int>(sizeof record), m_nLocalPort);
    } else {
        io_printf("SendThread %d : Handle Broadcast Recive Information Fail ", m_nLocalPort);
    }
}

int CSearchDeviceBroadcastThread::HandleDeviceInfo(dhcppacket& reply, deviceinfo& record)
{
    char idKey[] = "id=";
    char hostKey[] = "host=";
    char vendorKey[] = "vendor=";
    char productKey[] = "product=";

    record.type = reply.type;
    FindStringValue(reply.text, record.id, kMaxValueLength, idKey, 3);
    FindStringValue(reply.text, record.host, kMaxValueLength, hostKey, 5);
    FindStringValue(reply.text, record.factory, kMaxValueLength, vendorKey, 7);
    FindStringValue(reply.text, record.product, kMaxValueLength, productKey, 8);
    return 1;
}

int CSearchDeviceBroadcastThread::FindStringValue(char* text, char* dest, int maxLength, char* key,
                                                  int keyLength)
{
    const char* end = text + strnlen(text, kTextLength);
    const char* found = FindInText(text, end, key, std::strlen(key));
    if (found == nullptr)
        return 0;

    // A key length beyond the text would put the value past its end.
    const char* value = found + std::min<std::ptrdiff_t>(std::max(keyLength, 0), end - found);
    const char* amp =
        static_cast<const char*>(std::memchr(value, '&', static_cast<std::size_t>(end - value)));
    std::size_t valueLength = static_cast<std::size_t>((amp != nullptr ? amp : end) - value);
    // end is the text's first NUL, so the value holds none: no early stop is needed.
    std::memcpy(dest, value, std::min(valueLength, static_cast<std::size_t>(std::max(maxLength, 0))));
    return 1;
}
