#include "SearchDeviceMulticastThread.h"

#include "MulticastMessageParser.h"
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "ShowLog/ShowLog.h"

#include <cstring>
#include <exception>

using boost::asio::ip::udp;
using SearchDeviceShowLog::io_log_on;
using SearchDeviceShowLog::io_printf;

namespace {
const unsigned short kGroupPort = SearchProtocol::kMulticastPort;
const int kMaxRetries = SearchProtocol::kMaxSetUpRetries;

boost::asio::ip::address_v4 GroupAddress()
{
    return boost::asio::ip::make_address_v4(SearchProtocol::kMulticastGroup);
}
} // namespace

CSearchDeviceMulticastThread::~CSearchDeviceMulticastThread() = default;

void CSearchDeviceMulticastThread::InitSearchThread()
{
    bool failed = false;
    try {
        io_printf("SendThread %d : Create Search Device Work Thread   ", m_nLocalPort);
        m_Socket.open(udp::v4());
        // Without the group the worker still gets the answers to its own searches.
        AlterMulticastGroupInfo(true);
        m_Socket.bind(udp::endpoint(udp::v4(), static_cast<unsigned short>(m_nLocalPort)));
        StartReceiveThread();
    } catch (const std::exception& e) {
        SetUpFailed(e);
        failed = true;
    }
    if (failed && m_bRetryOnError)
        HandleInitSearchThreadError();
}

void CSearchDeviceMulticastThread::HandleInitSearchThreadError()
{
    io_printf("SendThread %d : Handle Create Search Device Work Thread Error  ", m_nLocalPort);
    if (m_nTestCount >= kMaxRetries)
        return;
    ++m_nTestCount;
    ++m_nLocalPort;
    io_printf("SendThread %d : Test Create Search Device Work Thread, testCount = %d, port = %d  ",
              m_nLocalPort, m_nTestCount, m_nLocalPort);
    InitSearchThread();
}

void CSearchDeviceMulticastThread::AlterMulticastGroupInfo(bool join)
{
    try {
        if (join) {
            m_Socket.set_option(boost::asio::ip::multicast::join_group(GroupAddress()));
            io_printf("SendThread %d : Add To Multicast Group Info ", m_nLocalPort);
        } else {
            m_Socket.set_option(boost::asio::ip::multicast::leave_group(GroupAddress()));
            io_printf("SendThread %d : Leave To Multicast Group Info ", m_nLocalPort);
        }
    } catch (const std::exception& e) {
        io_printf("SendThread %d : Alter Device Mulitcast Group Error : %s  \r\n", m_nLocalPort, e.what());
    }
}

void CSearchDeviceMulticastThread::ExitSearchThread()
{
    AlterMulticastGroupInfo(false);
    StopReceiving();
}

int CSearchDeviceMulticastThread::SendSearchCommandToDevice(dhcppacket& packet)
{
    (void)packet;
    io_printf("SendThread %d : Send Search Device Command  ", m_nLocalPort);
    try {
        udp::endpoint group(GroupAddress(), kGroupPort);
        m_Socket.send_to(boost::asio::buffer(upnp_searchfmt, std::strlen(upnp_searchfmt)), group);
    } catch (const std::exception& e) {
        io_printf("SendThread %d : Send Search Device Error : %s   ", m_nLocalPort, e.what());
    }
    return 0;
}

int CSearchDeviceMulticastThread::SendSearchCommandToAddress(const boost::asio::ip::address_v4& address,
                                                             dhcppacket& packet)
{
    (void)packet;
    io_printf("SendThread %d : Send Search Device Command To %s  ", m_nLocalPort,
              address.to_string().c_str());
    try {
        m_Socket.send_to(boost::asio::buffer(upnp_searchfmt, std::strlen(upnp_searchfmt)),
                         udp::endpoint(address, kGroupPort));
    } catch (const std::exception& e) {
        io_printf("SendThread %d : Send Search Device Error : %s   ", m_nLocalPort, e.what());
    }
    return 0;
}

void CSearchDeviceMulticastThread::HandleReceiveInfo(char* data, int length, std::string& fromIP)
{
    const bool log = io_log_on();
    if (log)
        io_printf("SendThread %d : Handle Mulitcast Recive Information  ", m_nLocalPort);
    deviceinfo record;
    if (!ParseMulticastMessage(data, length, fromIP, record))
        return;

    // A repeat is dropped and forgets the remembered record, so a run of equal
    // messages is reported every second time.
    if (!RememberIfNew(record)) {
        ClearOldDeviceInfo();
        io_printf("SendThread %d : Handle Mulitcast Recive Information Fail : Old Device, type = %d ",
                  m_nLocalPort, record.type);
        return;
    }
    if (log)
        io_printf("SendThread %d : Handle Mulitcast Recive Information Success, type = %d ", m_nLocalPort,
                  record.type);
    CSearchDeviceClient::HandleDeviceMessage(&record, sizeof record, m_nLocalPort);
}

char* CSearchDeviceMulticastThread::str_ltrim(char* text)
{
    if (text == nullptr)
        return nullptr;
    while (*text == ' ' || *text == '\t')
        ++text;
    return text;
}
