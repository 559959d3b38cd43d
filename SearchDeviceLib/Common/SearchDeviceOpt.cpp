#include "SearchDeviceOpt.h"

#include "Common/CommonStruct.h"
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "ShowLog/ShowLog.h"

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

extern "C" void search_dll_exit(void)
{
    CSearchDeviceClient::ExitSocketThread();
    io_log_exit();
}
