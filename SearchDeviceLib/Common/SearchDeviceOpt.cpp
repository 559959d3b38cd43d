#include "SearchDeviceOpt.h"

#include "AddressText.h"
#include "Common/CommonStruct.h"
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "ShowLog/ShowLog.h"

#include <boost/asio/ip/address_v4.hpp>

#include <cstdint>

using namespace SearchDeviceShowLog;

extern "C" int search_dll_init(SearchDeviceCallback callback, bool logEnable, const char* logPath,
                               bool multiIP)
{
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

extern "C" int SendMessageToAddress(const char* ipv4, struct dhcppacket* pdhcp)
{
    std::uint32_t number = 0;
    if (ipv4 == nullptr || !nasscout::ParseIPv4(ipv4, number)) {
        io_printf("SendMessage : ipv4 is not an IPv4 address ");
        return -1;
    }
    const boost::asio::ip::address_v4 address(number);
    if (pdhcp != nullptr) {
        io_printf("SendMessage : ipv4 is %s, pdhcp is not NULL ", address.to_string().c_str());
        CSearchDeviceClient::SendMessageToAddress(address, *pdhcp);
    } else {
        io_printf("SendMessage : ipv4 is %s, pdhcp is NULL ", address.to_string().c_str());
        dhcppacket request;
        InitDefaultSearchPacket(request);
        CSearchDeviceClient::SendMessageToAddress(address, request);
    }
    return 0;
}

extern "C" void search_dll_exit(void)
{
    CSearchDeviceClient::ExitSocketThread();
    io_log_exit();
}
