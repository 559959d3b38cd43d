// The multicast worker's second socket: its searches leave from a port of its
// own, and the answers, which devices send to the searching port, come back
// here. The group socket then needs only the group's traffic, and can share
// 1900 with an SSDP daemon on the same host.
#pragma once

#include "SearchDeviceThread.h"

class CSearchDeviceMulticastThread;

class CMulticastSearchSocket : public CSearchDeviceThread {
  public:
    // Lines of the log and records name the owner's port: the answers are its.
    explicit CMulticastSearchSocket(CSearchDeviceMulticastThread& owner);
    ~CMulticastSearchSocket() override;

    // Opens the socket on a port the kernel picks and starts its receive
    // thread, logged under the owner's port number.
    void Open(int ownerPort);
    // Stops receiving; the owner writes the worker's exit line.
    void Close();
    boost::asio::ip::udp::socket& Socket() { return m_Socket; }
    const boost::asio::ip::udp::socket& Socket() const { return m_Socket; }

    void InitSearchThread() override;
    // An answer is handled as if the owner had received it.
    void HandleReceiveInfo(char* data, int length, std::string& fromIP) override;

  private:
    CSearchDeviceMulticastThread& m_Owner;
};
