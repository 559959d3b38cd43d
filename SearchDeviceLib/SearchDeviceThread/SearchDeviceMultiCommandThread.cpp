/*
 * Sets up a multicast-protocol worker with a single socket on one local address, or on all of them
 * when m_strLocalIP is empty, and starts its receive thread.
 */
#include "SearchDeviceMultiCommandThread.h"

#include "ShowLog/ShowLog.h"

#include <exception>

using boost::asio::ip::udp;
using SearchDeviceShowLog::io_printf;

CSearchDeviceMultiCommandThead::~CSearchDeviceMultiCommandThead() = default;

void CSearchDeviceMultiCommandThead::InitSearchThread()
{
    bool failed = false;
    try {
        io_printf("SendThread %d : Create Search Device Work Thread   ", m_nLocalPort);
        m_Socket.open(udp::v4());
        const unsigned short port = static_cast<unsigned short>(m_nLocalPort);
        if (m_strLocalIP.empty())
            m_Socket.bind(udp::endpoint(udp::v4(), port));
        else
            m_Socket.bind(udp::endpoint(boost::asio::ip::make_address(m_strLocalIP), port));
        StartReceiveThread();
    } catch (const std::exception& e) {
        SetUpFailed(e);
        failed = true;
    }
    // Retries after SetUpFailed has closed the socket, since the nested InitSearchThread opens the
    // same one again. Each retry moves up one port, such as 5000 to 5001, until the inherited
    // limit.
    if (failed && m_bRetryOnError)
        HandleInitSearchThreadError();
}

// Never joined a group, so there is none to leave.
void CSearchDeviceMultiCommandThead::ExitSearchThread() { StopReceiving(); }
