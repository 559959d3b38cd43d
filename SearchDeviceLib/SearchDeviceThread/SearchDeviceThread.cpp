#include "SearchDeviceThread.h"

#include "ShowLog/ShowLog.h"

#include <boost/bind/bind.hpp>
#include <boost/thread/thread.hpp>

#include <cstring>
#include <exception>

using boost::asio::ip::udp;
using SearchDeviceShowLog::io_log_on;
using SearchDeviceShowLog::io_printf;

namespace {
// How long a shut-down waits for a woken receive thread to leave the socket.
// The shut-down wakes it at once; this only bounds a callback that does not return.
const boost::posix_time::milliseconds kReceiveThreadLeaveTimeout(5000);
const int kReceiveBufferBytes = 4 * 1024 * 1024;
} // namespace

CSearchDeviceThread::CSearchDeviceThread() : m_Socket(m_IoService) {}

CSearchDeviceThread::~CSearchDeviceThread()
{
    boost::system::error_code ec;
    m_Socket.close(ec);
}

void CSearchDeviceThread::InitSearchThread(const char* strIP, int nPort, bool bRetry)
{
    m_strLocalIP = strIP != nullptr ? strIP : "";
    m_nLocalPort = nPort;
    m_bRetryOnError = bRetry;
    io_printf("SendThread %d : Init Search Device Work Thread Value, strIP : %s, nPort : %d  ", m_nLocalPort,
              m_strLocalIP.c_str(), m_nLocalPort);
    InitSearchThread();
}

void CSearchDeviceThread::InitSearchThread()
{
    try {
        io_printf("SendThread %d : Create Search Device Work Thread   ", m_nLocalPort);
        m_Socket.open(udp::v4());
        m_Socket.bind(udp::endpoint(udp::v4(), static_cast<unsigned short>(m_nLocalPort)));
        StartReceiveThread();
    } catch (const std::exception& e) {
        SetUpFailed(e);
    }
}

void CSearchDeviceThread::SetUpFailed(const std::exception& failure)
{
    boost::system::error_code ec;
    m_Socket.close(ec);
    io_printf("SendThread %d : Create Search Device Work Thread Error : %s   ", m_nLocalPort, failure.what());
}

void CSearchDeviceThread::StartReceiveThread()
{
    // The default buffer holds about 166 answers while the thread handles one;
    // a burst of a thousand devices lost half. The kernel caps the request at
    // net.core.rmem_max; a refusal leaves the default, which still works.
    boost::system::error_code ec;
    m_Socket.set_option(boost::asio::socket_base::receive_buffer_size(kReceiveBufferBytes), ec);
    m_bReceiving = true;
    try {
        boost::thread receiver(boost::bind(&CSearchDeviceThread::ReceiveThreadBody, this));
        receiver.detach();
    } catch (...) {
        m_bReceiving = false;
        throw;
    }
}

void CSearchDeviceThread::ReceiveThreadBody()
{
    HandleProtocolInfo();
    boost::lock_guard<boost::mutex> lock(m_ReceivingMutex);
    m_bReceiving = false;
    m_ReceivingEnded.notify_all();
}

void CSearchDeviceThread::ExitSearchThread() { StopReceiving(); }

void CSearchDeviceThread::StopReceiving()
{
    {
        boost::lock_guard<boost::mutex> exitLock(m_ExitMutex);
        m_bExitSock = true;
        // Closing alone does not wake a thread blocked in a receive; a shut-down
        // does (it reports "not connected" on a UDP socket, which is expected).
        boost::system::error_code ec;
        if (m_Socket.is_open())
            m_Socket.shutdown(udp::socket::shutdown_both, ec);
        io_printf("SendThread %d : Exit Search Device Tread , bExitSock : %d  ", m_nLocalPort,
                  m_bExitSock ? 1 : 0);
    }
    {
        // The socket object may be closed only once the receive thread has left it.
        boost::unique_lock<boost::mutex> lock(m_ReceivingMutex);
        boost::system_time deadline = boost::get_system_time() + kReceiveThreadLeaveTimeout;
        while (m_bReceiving && m_ReceivingEnded.timed_wait(lock, deadline)) {
        }
    }
    boost::system::error_code ec;
    m_Socket.close(ec);
}

int CSearchDeviceThread::SendSearchCommandToDevice(dhcppacket& packet)
{
    (void)packet;
    return 0;
}

int CSearchDeviceThread::SendSearchCommandToAddress(const boost::asio::ip::address_v4& address,
                                                    dhcppacket& packet)
{
    (void)address;
    (void)packet;
    return 0;
}

void CSearchDeviceThread::ClearOldDeviceInfo()
{
    boost::lock_guard<boost::mutex> lock(m_OldInfoMutex);
    m_OldDeviceInfo.clear();
}

bool CSearchDeviceThread::IsOldDeviceInfo(const deviceinfo& record)
{
    boost::lock_guard<boost::mutex> lock(m_OldInfoMutex);
    return record.compare(m_OldDeviceInfo);
}

void CSearchDeviceThread::SetOldDeviceInfo(const deviceinfo& record)
{
    boost::lock_guard<boost::mutex> lock(m_OldInfoMutex);
    std::memcpy(static_cast<void*>(&m_OldDeviceInfo), &record, sizeof record);
}

bool CSearchDeviceThread::RememberIfNew(const deviceinfo& record)
{
    boost::lock_guard<boost::mutex> lock(m_OldInfoMutex);
    if (record.compare(m_OldDeviceInfo))
        return false;
    std::memcpy(static_cast<void*>(&m_OldDeviceInfo), &record, sizeof record);
    return true;
}

int CSearchDeviceThread::HandleProtocolInfo()
{
    try {
        io_printf("SendThread %d : Begin Search Device Work Thread  ", m_nLocalPort);
        udp::endpoint sender;
        boost::system::error_code ec;
        const std::size_t readLength = 1024;
        char buffer[1025];
        // The sender's text is rendered again only when the sender changes.
        std::string fromIP;
        boost::asio::ip::address_v4::uint_type fromAddress = 0;
        bool fromKnown = false;
        while (!m_bExitSock) {
            const bool log = io_log_on();
            if (log)
                io_printf("SendThread %d : Wait Reciver Socket Protocol Info  ", m_nLocalPort);
            // Errors are not looked at: they read as a datagram of length 0.
            std::size_t length =
                m_Socket.receive_from(boost::asio::buffer(buffer, readLength), sender, 0, ec);
            if (ec)
                length = 0;
            // Handlers read the datagram as text up to the zero byte behind it;
            // the bytes after that one are never looked at, so they are not cleared.
            buffer[length] = '\0';
            if (m_bExitSock) {
                // A shut-down woke us: its exit line comes first.
                boost::lock_guard<boost::mutex> exitLock(m_ExitMutex);
            }
            if (log)
                io_printf("SendThread %d : Reciver Socket Protocol Info  ", m_nLocalPort);
            if (length != 0) {
                const boost::asio::ip::address& from = sender.address();
                if (!from.is_v4()) {
                    fromIP = from.to_string();
                    fromKnown = false;
                } else if (!fromKnown || from.to_v4().to_uint() != fromAddress) {
                    fromAddress = from.to_v4().to_uint();
                    fromIP = from.to_string();
                    fromKnown = true;
                }
                if (log)
                    io_printf("SendThread %d : Recive Socket Protocol IP : %s, nLen : %d  ", m_nLocalPort,
                              fromIP.c_str(), static_cast<int>(length));
                HandleReceiveInfo(buffer, static_cast<int>(length), fromIP);
            }
        }
    } catch (const std::exception& e) {
        io_printf("SendThread %d : Create Socket Protocolt Server Error : %s  ", m_nLocalPort, e.what());
    }
    return 0;
}

void CSearchDeviceThread::HandleReceiveInfo(char* data, int length, std::string& fromIP)
{
    (void)data;
    (void)length;
    (void)fromIP;
}
