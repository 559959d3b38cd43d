/*
 * The library's C entry points, plus one C++ variant that takes a parsed address, all passing
 * their work to CSearchDeviceClient's static functions. search_dll_init must come first: before it
 * the worker table is empty and a send reaches nobody, yet still returns 0. A null packet stands
 * for the default request, built on the stack for that call.
 */
#include "SearchDeviceOpt.h"

#include "AddressText.h"
#include "Common/CommonStruct.h"
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchToAddress.h"
#include "ShowLog/ShowLog.h"

#include <boost/asio/ip/address_v4.hpp>

#include <cstdint>

using namespace SearchDeviceShowLog;

extern "C" int search_dll_init(SearchDeviceCallback callback, bool logEnable, const char* logPath,
                               bool multiIP)
{
    // The log comes first because starting the workers already writes to it.
    io_log_init(logEnable, logPath);
    CSearchDeviceClient::InitSocketThread(callback, multiIP);
    return 0;
}

extern "C" int SendMessageToDevice(struct dhcppacket* pdhcp)
{
    if (pdhcp != nullptr) {
        io_printf("SendMessage : pdhcp is not NULL ");
        CSearchDeviceClient::SendMessageToDevice(*pdhcp);
    } else {
        io_printf("SendMessage : pdhcp is NULL ");
        dhcppacket request;
        InitDefaultSearchPacket(request);
        CSearchDeviceClient::SendMessageToDevice(request);
    }
    return 0;
}

int SendSearchToAddress(const boost::asio::ip::address_v4& address, struct dhcppacket* pdhcp)
{
    // The address as text only when the log is on: a sweep sends thousands.
    if (io_log_on())
        io_printf("SendMessage : ipv4 is %s, pdhcp is %s ", nasscout::FormatIPv4(address.to_uint()).c_str(),
                  pdhcp != nullptr ? "not NULL" : "NULL");
    if (pdhcp != nullptr) {
        CSearchDeviceClient::SendMessageToAddress(address, *pdhcp);
    } else {
        dhcppacket request;
        InitDefaultSearchPacket(request);
        CSearchDeviceClient::SendMessageToAddress(address, request);
    }
    return 0;
}

extern "C" int SendMessageToAddress(const char* ipv4, struct dhcppacket* pdhcp)
{
    std::uint32_t address = 0;
    // Text that does not parse is refused before any worker is touched; this is the one path here
    // that returns non-zero.
    if (ipv4 == nullptr || !nasscout::ParseIPv4(ipv4, address)) {
        io_printf("SendMessage : ipv4 is not an IPv4 address ");
        return -1;
    }
    return SendSearchToAddress(boost::asio::ip::address_v4(address), pdhcp);
}

extern "C" void search_dll_exit(void)
{
    // Workers are stopped before the log closes, the reverse of the order in search_dll_init.
    CSearchDeviceClient::ExitSocketThread();
    io_log_exit();
}
