#include "SearchDeviceMulticastThread.h"

#include "MulticastMessageParser.h"
#include "MulticastSearchSocket.h"
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "ShowLog/ShowLog.h"

#include <netinet/in.h>
#include <sys/socket.h>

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

// Linux hands a socket on the port the traffic of every group any socket of
// the host joined (the standard SSDP group's too) unless this is off. Bound to
// the group the socket gets none of it anyway; an old kernel without the
// option changes nothing.
void ReceiveOnlyJoinedGroups(boost::asio::ip::udp::socket& socket)
{
    int off = 0;
    setsockopt(socket.native_handle(), IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
}
} // namespace

CSearchDeviceMulticastThread::CSearchDeviceMulticastThread() = default;

// The library never destroys a worker; a test that does may not have stopped
// it, and the search socket's thread calls back into this object.
CSearchDeviceMulticastThread::~CSearchDeviceMulticastThread()
{
    if (m_pSearchSocket)
        m_pSearchSocket->Close();
}

void CSearchDeviceMulticastThread::InitSearchThread()
{
    bool failed = false;
    try {
        io_printf("SendThread %d : Create Search Device Work Thread   ", m_nLocalPort);
        m_Socket.open(udp::v4());
        // SSDP daemons (minissdpd, media servers) hold 1900 with SO_REUSEADDR as
        // well. Bound to the group address, not the wildcard, this socket shares
        // the port's group traffic and takes none of their unicast datagrams.
        m_Socket.set_option(udp::socket::reuse_address(true));
        ReceiveOnlyJoinedGroups(m_Socket);
        // Without the group the worker still gets the answers to its own searches.
        AlterMulticastGroupInfo(true);
        m_Socket.bind(udp::endpoint(GroupAddress(), static_cast<unsigned short>(m_nLocalPort)));
        StartReceiveThread();
    } catch (const std::exception& e) {
        SetUpFailed(e);
        failed = true;
    }
    if (failed && m_bRetryOnError)
        HandleInitSearchThreadError();
    // After the retries, so that its lines name the port the worker ended on.
    if (!m_pSearchSocket) {
        m_pSearchSocket = std::make_unique<CMulticastSearchSocket>(*this);
        m_pSearchSocket->Open(m_nLocalPort);
    }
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
    if (m_pSearchSocket)
        m_pSearchSocket->Close();
}

int CSearchDeviceMulticastThread::SearchPort() const
{
    boost::system::error_code ec;
    if (!m_pSearchSocket || !m_pSearchSocket->Socket().is_open())
        return 0;
    const udp::endpoint local = m_pSearchSocket->Socket().local_endpoint(ec);
    return ec ? 0 : local.port();
}

bool CSearchDeviceMulticastThread::ReceivingOnAnySocket() const
{
    return Receiving() || (m_pSearchSocket && m_pSearchSocket->Receiving());
}

boost::asio::ip::udp::socket& CSearchDeviceMulticastThread::SearchSocket()
{
    return m_pSearchSocket ? m_pSearchSocket->Socket() : m_Socket;
}

int CSearchDeviceMulticastThread::SendSearchCommandToDevice(dhcppacket& packet)
{
    (void)packet;
    io_printf("SendThread %d : Send Search Device Command  ", m_nLocalPort);
    try {
        udp::endpoint group(GroupAddress(), kGroupPort);
        SearchSocket().send_to(boost::asio::buffer(upnp_searchfmt, std::strlen(upnp_searchfmt)), group);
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
        SearchSocket().send_to(boost::asio::buffer(upnp_searchfmt, std::strlen(upnp_searchfmt)),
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
