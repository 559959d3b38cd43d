#include "SearchDeviceThread.h"

#include "AddressText.h"
#include "ShowLog/ShowLog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <boost/bind/bind.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

using boost::asio::ip::udp;
using SearchDeviceShowLog::io_log_on;
using SearchDeviceShowLog::io_printf;

namespace {
// A receive woken by a shut-down returns at once; this only guards the wait.
const boost::posix_time::milliseconds kReceiveLeaveWait(1000);
// How long a shut-down gives a woken receive thread to end. One held up in a
// result callback (which may wait for a lock the caller holds) is not waited
// for longer: its socket is closed already and it ends when the callback returns.
const boost::posix_time::milliseconds kReceiveThreadEndWait(500);
// A worker dropped while its receive thread still ends (tests, never the
// library, whose workers live for the process) waits for it this long.
const boost::posix_time::milliseconds kDestroyWait(5000);
const int kReceiveBufferBytes = 4 * 1024 * 1024;

// Workers make blocking calls only, so the I/O service is never run; one for
// the whole library keeps its descriptors (epoll, eventfd, timerfd) to one set
// for the process, however many workers are made and however many fail.
// Never destroyed, like the workers whose sockets use it.
boost::asio::io_service& LibraryIoService()
{
    static boost::asio::io_service& service = *new boost::asio::io_service;
    return service;
}

// What one receive call takes from the kernel: after waiting for the first
// datagram, whatever else is queued, up to kSize, so that a burst costs one
// system call per batch instead of one per datagram. Each buffer keeps room for
// the zero byte behind its datagram. About 18 KB: it lives on the receive
// thread's stack.
class ReceiveBatch {
  public:
    ReceiveBatch()
    {
        for (unsigned i = 0; i < kSize; ++i) {
            m_Vectors[i] = iovec{m_Buffers[i], kReadLength};
            m_Messages[i] = mmsghdr{};
            m_Messages[i].msg_hdr.msg_iov = &m_Vectors[i];
            m_Messages[i].msg_hdr.msg_iovlen = 1;
            m_Messages[i].msg_hdr.msg_name = &m_Senders[i];
        }
    }
    bool Empty() const { return m_Next == m_Count; }
    // Errors are not looked at: they read as a datagram of length 0.
    void Receive(int fd)
    {
        // Asking for more than one costs the kernel a second look at an empty
        // queue when only one was there: after a call that found one, only
        // every kProbeEvery-th call asks for a whole batch.
        const unsigned wanted = m_Singles % kProbeEvery != 0 ? 1 : kSize;
        for (unsigned i = 0; i < wanted; ++i)
            m_Messages[i].msg_hdr.msg_namelen = sizeof m_Senders[i];
        const int received = ::recvmmsg(fd, m_Messages, wanted, MSG_WAITFORONE, nullptr);
        if (received > 0) {
            m_Count = static_cast<unsigned>(received);
            m_Next = 0;
            m_Singles = received == 1 ? m_Singles + 1 : 0;
        } else {
            Nothing();
        }
    }
    // One datagram of length 0.
    void Nothing()
    {
        m_Messages[0].msg_len = 0;
        m_Messages[0].msg_hdr.msg_namelen = 0;
        m_Senders[0].ss_family = AF_UNSPEC;
        m_Count = 1;
        m_Next = 0;
    }
    // The next datagram, with a zero byte behind it that handlers read up to;
    // the bytes after that one are never looked at, so they are not cleared.
    char* Take(std::size_t& length)
    {
        const unsigned at = m_Next++;
        length = m_Messages[at].msg_len;
        m_Buffers[at][length] = '\0';
        return m_Buffers[at];
    }
    const sockaddr_storage& SenderOfTaken() const { return m_Senders[m_Next - 1]; }

  private:
    static constexpr unsigned kSize = 16;
    static constexpr unsigned kProbeEvery = 8;
    static constexpr std::size_t kReadLength = 1024;
    char m_Buffers[kSize][kReadLength + 1];
    sockaddr_storage m_Senders[kSize];
    iovec m_Vectors[kSize];
    mmsghdr m_Messages[kSize];
    unsigned m_Count = 0;
    unsigned m_Next = 0;
    unsigned m_Singles = 0; // calls in a row that found one datagram
};

// A sender that is no IPv4 address (never on these IPv4 sockets), as Asio writes it.
std::string OtherSenderText(const sockaddr_storage& from)
{
    udp::endpoint sender;
    std::memcpy(sender.data(), &from, std::min<std::size_t>(sizeof from, sender.capacity()));
    return sender.address().to_string();
}

// The worker whose receive thread this thread is, if any.
thread_local const CSearchDeviceThread* t_pReceivingWorker = nullptr;
// Set by StopTogether: the end of the wait shared by the workers it stops.
thread_local bool t_bStopDeadlineSet = false;
thread_local boost::system_time t_StopDeadline;
} // namespace

CSearchDeviceThread::StopTogether::StopTogether()
{
    t_bStopDeadlineSet = true;
    t_StopDeadline = boost::get_system_time() + kReceiveThreadEndWait;
}

CSearchDeviceThread::StopTogether::~StopTogether() { t_bStopDeadlineSet = false; }

CSearchDeviceThread::CSearchDeviceThread() : m_IoService(LibraryIoService()), m_Socket(m_IoService) {}

CSearchDeviceThread::~CSearchDeviceThread()
{
    if (m_bExitSock) {
        boost::unique_lock<boost::mutex> lock(m_ReceivingMutex);
        const boost::system_time deadline = boost::get_system_time() + kDestroyWait;
        while (m_bReceiving && m_ReceivingChanged.timed_wait(lock, deadline)) {
        }
    }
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
    t_pReceivingWorker = this;
    HandleProtocolInfo();
    t_pReceivingWorker = nullptr;
    boost::lock_guard<boost::mutex> lock(m_ReceivingMutex);
    m_bReceiving = false;
    m_ReceivingChanged.notify_all();
}

void CSearchDeviceThread::ExitSearchThread() { StopReceiving(); }

void CSearchDeviceThread::StopReceiving(bool logExit)
{
    {
        boost::lock_guard<boost::mutex> exitLock(m_ExitMutex);
        m_bExitSock = true;
        // Closing alone does not wake a thread blocked in a receive; a shut-down
        // does (it reports "not connected" on a UDP socket, which is expected).
        boost::system::error_code ec;
        if (m_Socket.is_open())
            m_Socket.shutdown(udp::socket::shutdown_both, ec);
        if (logExit)
            io_printf("SendThread %d : Exit Search Device Tread , bExitSock : %d  ", m_nLocalPort,
                      m_bExitSock ? 1 : 0);
    }
    {
        // The socket may be closed only while no receive runs on it; what the
        // receive thread does after its receive never touches the socket again.
        boost::unique_lock<boost::mutex> lock(m_ReceivingMutex);
        const boost::system_time deadline = boost::get_system_time() + kReceiveLeaveWait;
        while (m_bInReceive && m_ReceivingChanged.timed_wait(lock, deadline)) {
        }
    }
    boost::system::error_code ec;
    m_Socket.close(ec);
    WaitForReceiveThreadEnd();
}

void CSearchDeviceThread::WaitForReceiveThreadEnd()
{
    // On a receive thread (a result callback stopping the library) there is
    // nothing to wait for: its own thread cannot end before the callback
    // returns, and the others may be waiting for the result lock it holds.
    if (t_pReceivingWorker != nullptr)
        return;
    const boost::system_time deadline =
        t_bStopDeadlineSet ? t_StopDeadline : boost::get_system_time() + kReceiveThreadEndWait;
    boost::unique_lock<boost::mutex> lock(m_ReceivingMutex);
    while (m_bReceiving && m_ReceivingChanged.timed_wait(lock, deadline)) {
    }
}

bool CSearchDeviceThread::EnterReceive()
{
    // Both flags are sequentially consistent: either this sees the exit flag,
    // or the shut-down sees this receive and waits for it to return.
    m_bInReceive = true;
    if (!m_bExitSock)
        return true;
    m_bInReceive = false;
    return false;
}

void CSearchDeviceThread::LeaveReceive()
{
    m_bInReceive = false;
    if (!m_bExitSock)
        return;
    {
        boost::lock_guard<boost::mutex> lock(m_ReceivingMutex);
        m_ReceivingChanged.notify_all();
    }
    // A shut-down woke us: its exit line comes first.
    boost::lock_guard<boost::mutex> exitLock(m_ExitMutex);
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
        ReceiveBatch batch;
        // The sender's text is rendered again only when the sender changes.
        std::string fromIP;
        std::uint32_t fromAddress = 0;
        bool fromKnown = false;
        while (!m_bExitSock) {
            const bool log = io_log_on();
            if (log)
                io_printf("SendThread %d : Wait Reciver Socket Protocol Info  ", m_nLocalPort);
            // A datagram left from the last receive call is taken as if received
            // now: the same lines, and none once the exit flag is set.
            if (batch.Empty()) {
                if (EnterReceive())
                    batch.Receive(m_Socket.native_handle());
                else
                    batch.Nothing(); // a shut-down came before the receive could start
                LeaveReceive();
            }
            std::size_t length = 0;
            char* buffer = batch.Take(length);
            if (log)
                io_printf("SendThread %d : Reciver Socket Protocol Info  ", m_nLocalPort);
            if (length != 0) {
                const sockaddr_storage& from = batch.SenderOfTaken();
                if (from.ss_family != AF_INET) {
                    fromIP = OtherSenderText(from);
                    fromKnown = false;
                } else {
                    const std::uint32_t address =
                        ntohl(reinterpret_cast<const sockaddr_in&>(from).sin_addr.s_addr);
                    if (!fromKnown || address != fromAddress) {
                        fromAddress = address;
                        nasscout::AssignIPv4Text(fromAddress, fromIP);
                        fromKnown = true;
                    }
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
