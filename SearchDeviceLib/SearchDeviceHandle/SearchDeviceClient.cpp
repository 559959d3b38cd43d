#include "SearchDeviceClient.h"

#include "NetworkText.h"
#include "Common/SearchProtocol.h"
#include "SearchDeviceThread/SearchDeviceBroadcastThread.h"
#include "SearchDeviceThread/SearchDeviceMulticastThread.h"
#include "ShowLog/ShowLog.h"

#include <cstring>

using SearchDeviceShowLog::io_log_on;
using SearchDeviceShowLog::io_printf;

namespace {
int (*call_backup)(void*, int) = nullptr;
} // namespace

bool CSearchDeviceClient::m_bMulitIP = false;
int CSearchDeviceClient::m_nPort = SearchProtocol::kFirstPerAddressPort;
std::vector<IPANDSEARCHTHREAD>& CSearchDeviceClient::m_vSearchDeviceThread =
    *new std::vector<IPANDSEARCHTHREAD>;
boost::mutex& CSearchDeviceClient::m_SearchMutex = *new boost::mutex;

void CSearchDeviceClient::SetResultCallback(int (*callback)(void*, int)) { call_backup = callback; }

int CSearchDeviceClient::InitSocketThread(int (*callback)(void*, int), bool bMulitIP)
{
    SetResultCallback(callback);
    m_bMulitIP = bMulitIP;
    InitSearchDeviceThread(bMulitIP);
    return 0;
}

void CSearchDeviceClient::InitSearchDeviceThread(bool bMulitIP)
{
    IPANDSEARCHTHREAD row;

    CSearchDeviceThread* broadcast = new CSearchDeviceBroadcastThread;
    broadcast->InitSearchThread(nullptr, SearchProtocol::kFinderBroadcastPort, false);
    row.setvalue("", broadcast);
    m_vSearchDeviceThread.push_back(row);

    // Without per-address workers the multicast worker is the only one that can
    // receive answers, so only then does it move to another port when 1900 is taken.
    CSearchDeviceThread* multicast = new CSearchDeviceMulticastThread;
    multicast->InitSearchThread(nullptr, SearchProtocol::kMulticastPort, !bMulitIP);
    row.setvalue("", multicast);
    m_vSearchDeviceThread.push_back(row);

    if (bMulitIP)
        InitSearchDeviceCommandThread();
}

int CSearchDeviceClient::SendMessageToDevice(dhcppacket& packet)
{
    if (m_bMulitIP)
        InitSearchDeviceCommandThread();
    for (IPANDSEARCHTHREAD& row : m_vSearchDeviceThread) {
        row.pSearchThread->ClearOldDeviceInfo();
        row.pSearchThread->SendSearchCommandToDevice(packet);
    }
    return 0;
}

int CSearchDeviceClient::SendMessageToAddress(const boost::asio::ip::address_v4& address, dhcppacket& packet)
{
    // The fixed workers are the rows without an address of their own.
    for (IPANDSEARCHTHREAD& row : m_vSearchDeviceThread) {
        if (!row.strLocalIP.empty())
            continue;
        row.pSearchThread->ClearOldDeviceInfo();
        row.pSearchThread->SendSearchCommandToAddress(address, packet);
    }
    return 0;
}

void CSearchDeviceClient::ExitSocketThread()
{
    // However many workers there are, the stop waits for their receive threads
    // no longer than one worker would.
    CSearchDeviceThread::StopTogether together;
    for (IPANDSEARCHTHREAD& row : m_vSearchDeviceThread)
        row.pSearchThread->ExitSearchThread();
}

void CSearchDeviceClient::HandleDeviceMessage(void* pDeviceInfo, int nLen, int nPort)
{
    (void)nLen;
    const bool log = io_log_on();
    if (log)
        io_printf("Handle %d : Search %d Thread Find Device and wait for mutex  ", nPort, nPort);
    boost::lock_guard<boost::mutex> lock(m_SearchMutex);
    if (log)
        io_printf("Handle %d : Search %d Thread Find Device have Mutex  ", nPort, nPort);
    deviceinfo copy;
    std::memcpy(static_cast<void*>(&copy), pDeviceInfo, sizeof copy);
    // The id and address are the device's own bytes: escaped, they cannot start
    // a line of their own in the log.
    if (log)
        io_printf("Handle %d : Search %d Thread Find Device ID : %s, IP : %s  ", nPort, nPort,
                  NetworkFieldText(copy.id).c_str(), NetworkFieldText(copy.ip).c_str());
    call_backup(&copy, nPort);
    if (log)
        io_printf("Handle %d : Search %d Thread Find Device Success Handle  ", nPort, nPort);
}
