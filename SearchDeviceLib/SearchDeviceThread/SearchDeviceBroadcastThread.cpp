/*
 * Runs the broadcast exchange over one UDP socket: set-up binds it, gives up the bind privilege
 * and then starts the receive thread, while the two send methods use the same socket towards the
 * device port. Each datagram received goes through ParseBroadcastReply, and a record that differs
 * from the last remembered one is passed to CSearchDeviceClient. Failures in set-up or sending are
 * logged here and do not reach the caller as exceptions.
 */
#include "SearchDeviceBroadcastThread.h"

#include "BroadcastReplyParser.h"

#include "Common/BindPrivilege.h"
#include "Common/SearchProtocol.h"
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "ShowLog/ShowLog.h"

#include <algorithm>
#include <cstring>
#include <exception>

using boost::asio::ip::udp;
using SearchDeviceShowLog::io_log_on;
using SearchDeviceShowLog::io_printf;

namespace {
const unsigned short kDevicePort = SearchProtocol::kDeviceBroadcastPort;
} // namespace

CSearchDeviceBroadcastThread::~CSearchDeviceBroadcastThread() = default;

void CSearchDeviceBroadcastThread::InitSearchThread()
{
    bool bound = false;
    try {
        io_printf("SendThread %d : Create Search Device Work Thread ", m_nLocalPort);
        m_Socket.open(udp::v4());
        m_Socket.set_option(boost::asio::socket_base::broadcast(true));
        m_Socket.bind(udp::endpoint(udp::v4(), static_cast<unsigned short>(m_nLocalPort)));
        // Reached only when open, option and bind all succeeded; a throw from one of them leaves
        // bound false, and SetUpFailed has closed the socket.
        bound = true;
    } catch (const std::exception& e) {
        SetUpFailed(e);
    }
    // This bind is the only thing the process needs a capability for: whether
    // it worked or not, nothing later may use it. The receive thread starts
    // without it.
    GiveUpBindPrivilege();
    if (!bound)
        return;
    // A separate try, because the privilege has to go between the bind and the thread start. If
    // the thread cannot be created, SetUpFailed closes the bound socket again.
    try {
        StartReceiveThread();
    } catch (const std::exception& e) {
        SetUpFailed(e);
    }
}

void CSearchDeviceBroadcastThread::GiveUpBindPrivilege()
{
    std::string failure;
    switch (SearchDevicePrivilege::DropBindPrivilege(failure)) {
    case SearchDevicePrivilege::DropResult::NotHeld:
        break;
    case SearchDevicePrivilege::DropResult::Dropped:
        io_printf("SendThread %d : Capabilities dropped in every thread  ", m_nLocalPort);
        break;
    case SearchDevicePrivilege::DropResult::Failed:
        io_printf("SendThread %d : Capabilities not dropped : %s  ", m_nLocalPort, failure.c_str());
        break;
    }
}

// Returns 0 even when the send throws, so only the log shows that a search did not go out.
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
    deviceinfo record;
    const BroadcastReplyKind kind = ParseBroadcastReply(data, length, fromIP, record);
    // Port 67 also gets ordinary DHCP traffic: anything but a reply's size is dropped quietly.
    if (kind == BroadcastReplyKind::WrongSize)
        return;
    // Read once per datagram to skip the routine lines while logging is off; the lines for a
    // foreign or repeated reply do not depend on it.
    const bool log = io_log_on();
    if (log)
        io_printf("SendThread %d : Handle Broadcast Recive Information  ", m_nLocalPort);
    if (kind == BroadcastReplyKind::NotADevice) {
        io_printf("SendThread %d : Recive IP : %s is not Device ", m_nLocalPort, fromIP.c_str());
        return;
    }

    // Compares with the last remembered record only, and a repeat leaves that record in place:
    // replies A, A, B, A hand on A, B and A.
    if (RememberIfNew(record)) {
        if (log)
            io_printf("SendThread %d : Handle Broadcast Recive Information Success ", m_nLocalPort);
        CSearchDeviceClient::HandleDeviceMessage(&record, static_cast<int>(sizeof record), m_nLocalPort);
    } else {
        io_printf("SendThread %d : Handle Broadcast Recive Information Fail ", m_nLocalPort);
    }
}

int CSearchDeviceBroadcastThread::FindStringValue(char* text, char* dest, int maxLength, char* key,
                                                  int keyLength)
{
    return FindBroadcastValue(text, dest, maxLength, key, keyLength);
}
