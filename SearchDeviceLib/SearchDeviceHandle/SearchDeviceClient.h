// The library's hub: the result callback, the worker table and the result lock.
#pragma once

#include "Common/CommonStruct.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/thread/mutex.hpp>

#include <string>
#include <vector>

class CSearchDeviceThread;

// One row of the worker table. The worker is not owned by the row.
struct IPANDSEARCHTHREAD {
    std::string strLocalIP; // empty for the broadcast and the multicast worker
    CSearchDeviceThread* pSearchThread = nullptr;

    void setvalue(std::string ip, CSearchDeviceThread* thread)
    {
        strLocalIP = std::move(ip);
        pSearchThread = thread;
    }
};

class CSearchDeviceClient {
  public:
    CSearchDeviceClient() {}
    ~CSearchDeviceClient() {}

    static int InitSocketThread(int (*callback)(void*, int), bool bMulitIP);
    static void InitSearchDeviceThread(bool bMulitIP);
    static int SendMessageToDevice(dhcppacket& packet);
    // One search to one address, through the broadcast and the multicast
    // worker only: their answers come back to sockets that already listen.
    static int SendMessageToAddress(const boost::asio::ip::address_v4& address, dhcppacket& packet);
    static void ExitSocketThread();
    // Hands one found device to the result callback, one call at a time.
    static void HandleDeviceMessage(void* pDeviceInfo, int nLen, int nPort);
    // Installs the result callback alone, without starting workers: for
    // parsers driven with bytes (tests, fuzzers). InitSocketThread uses it too.
    static void SetResultCallback(int (*callback)(void*, int));

    static void GetCurrentDeviceLocalIP(std::vector<std::string>& localIPs);
    static void InitSearchDeviceCommandThread();

    static bool m_bMulitIP;
    static int m_nPort;
    // Neither is ever destroyed: receive threads may still use their workers and
    // hand results over while the process runs its exit handlers.
    static std::vector<IPANDSEARCHTHREAD>& m_vSearchDeviceThread;
    static boost::mutex& m_SearchMutex;
};
