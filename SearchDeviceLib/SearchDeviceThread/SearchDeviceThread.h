// The search worker base: one UDP socket, one detached receive thread reading
// datagrams from it, and the last device this worker reported.
#pragma once

#include "Common/CommonStruct.h"
#include "Common/SearchProtocol.h"

#include <boost/asio.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <exception>
#include <string>

class CSearchDeviceThread {
  public:
    CSearchDeviceThread();
    CSearchDeviceThread(const CSearchDeviceThread&) = delete;
    CSearchDeviceThread& operator=(const CSearchDeviceThread&) = delete;

    virtual ~CSearchDeviceThread();
    // Stores address (null: any), port and retry flag, then runs the class's own set-up.
    virtual void InitSearchThread(const char* strIP, int nPort, bool bRetry);
    virtual void InitSearchThread();
    virtual void ExitSearchThread();
    virtual int SendSearchCommandToDevice(dhcppacket& packet);
    // The same search sent straight to one device instead of the link.
    virtual int SendSearchCommandToAddress(const boost::asio::ip::address_v4& address, dhcppacket& packet);
    virtual void ClearOldDeviceInfo();
    // The receive loop: the whole body of the receive thread.
    virtual int HandleProtocolInfo();
    // One datagram: data[length] is always a zero byte. fromIP is the receive
    // loop's own text, kept between datagrams: handlers read it, never change it.
    virtual void HandleReceiveInfo(char* data, int length, std::string& fromIP);

    int LocalPort() const { return m_nLocalPort; }
    const std::string& LocalIP() const { return m_strLocalIP; }
    bool RetryOnError() const { return m_bRetryOnError; }
    int TestCount() const { return m_nTestCount; }
    bool SocketOpen() const { return m_Socket.is_open(); }
    // True while a receive thread runs this worker's loop.
    bool Receiving() const { return m_bReceiving.load(); }
    // The same for every socket of the worker (the multicast worker has two).
    virtual bool ReceivingOnAnySocket() const { return Receiving(); }

  protected:
    // The remembered record is shared by the receive threads and the searching
    // thread: the check and the update of a reported record under one lock;
    // false (and nothing changed) when the record equals the remembered one.
    bool RememberIfNew(const deviceinfo& record);

    // A set-up step threw: closes the socket and logs the failure.
    void SetUpFailed(const std::exception& failure);
    // Starts the detached receive thread; throws like the socket calls do.
    void StartReceiveThread();
    // Sets the exit flag, wakes the receive thread, logs the exit line (unless
    // told not to), closes the socket once no receive runs on it, then gives
    // the receive thread a moment to end (never when called on a receive
    // thread: see the .cpp).
    void StopReceiving(bool logExit = true);

  public:
    // While one lives on a thread, the workers it stops share one wait for
    // their receive threads to end, so that stopping many stays short.
    class StopTogether {
      public:
        StopTogether();
        ~StopTogether();
        StopTogether(const StopTogether&) = delete;
        StopTogether& operator=(const StopTogether&) = delete;
    };

  protected:
    deviceinfo m_OldDeviceInfo;
    // The library's one I/O service, shared by every worker (see the .cpp).
    boost::asio::io_service& m_IoService;
    boost::asio::ip::udp::socket m_Socket;
    std::string m_strLocalIP;
    int m_nLocalPort = SearchProtocol::kFirstPerAddressPort;
    int m_nTestCount = 0;
    std::atomic<bool> m_bExitSock{false};
    bool m_bRetryOnError = false;

  private:
    void ReceiveThreadBody();
    // Around each blocking receive. Enter is false, and no receive may start,
    // once the exit flag is set; Leave wakes a waiting shut-down.
    bool EnterReceive();
    void LeaveReceive();
    void WaitForReceiveThreadEnd();

    boost::mutex m_OldInfoMutex;
    // Held while a shut-down logs its exit line, so that the woken receive
    // thread's last line always follows it.
    boost::mutex m_ExitMutex;
    boost::mutex m_ReceivingMutex;
    boost::condition_variable m_ReceivingChanged;
    std::atomic<bool> m_bReceiving{false};
    std::atomic<bool> m_bInReceive{false};
};
