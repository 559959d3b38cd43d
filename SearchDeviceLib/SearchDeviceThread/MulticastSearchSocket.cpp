/*
 * Receives on a second UDP socket with its own thread and passes each datagram to the owner's
 * handler, under the owner's port number in the log.
 */
#include "MulticastSearchSocket.h"

#include "SearchDeviceMulticastThread.h"

#include <exception>

using boost::asio::ip::udp;

CMulticastSearchSocket::CMulticastSearchSocket(CSearchDeviceMulticastThread& owner) : m_Owner(owner) {}

CMulticastSearchSocket::~CMulticastSearchSocket() = default;

void CMulticastSearchSocket::Open(int ownerPort)
{
    m_nLocalPort = ownerPort;
    InitSearchThread();
}

void CMulticastSearchSocket::InitSearchThread()
{
    try {
        m_Socket.open(udp::v4());
        // Port 0 makes the kernel choose, so m_nLocalPort is not what gets bound.
        m_Socket.bind(udp::endpoint(udp::v4(), 0));
        StartReceiveThread();
    } catch (const std::exception& e) {
        SetUpFailed(e);
    }
}

void CMulticastSearchSocket::Close() { StopReceiving(false); }

void CMulticastSearchSocket::HandleReceiveInfo(char* data, int length, std::string& fromIP)
{
    m_Owner.HandleReceiveInfo(data, length, fromIP);
}
