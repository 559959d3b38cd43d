// The multicast worker: the SSDP-style exchange on 239.143.255.250 port 1900.
#pragma once

#include "Common/SearchProtocol.h"
#include "SearchDeviceThread.h"

#include <memory>

class CMulticastSearchSocket;

// Receives the group's traffic on 239.143.255.250:1900, which it shares with
// other SSDP programs of the host, and searches from a second socket on a port
// of its own, where the answers come back.
class CSearchDeviceMulticastThread : public CSearchDeviceThread {
  public:
    CSearchDeviceMulticastThread();
    ~CSearchDeviceMulticastThread() override;
    using CSearchDeviceThread::InitSearchThread;
    void InitSearchThread() override;
    void ExitSearchThread() override;
    int SendSearchCommandToDevice(dhcppacket& packet) override;
    // The same M-SEARCH to address:1900; a device answers it like one sent to the group.
    int SendSearchCommandToAddress(const boost::asio::ip::address_v4& address, dhcppacket& packet) override;
    void HandleReceiveInfo(char* data, int length, std::string& fromIP) override;

    // Joins (true) or leaves (false) the group; failures are only logged.
    void AlterMulticastGroupInfo(bool join);
    // One retry of the set-up on the next port, at most 20 in a worker's life.
    void HandleInitSearchThreadError();
    // First character that is neither a blank nor a tab; null stays null.
    static char* str_ltrim(char* text);
    // The port the searches leave from and their answers come back to; 0
    // while there is no search socket.
    int SearchPort() const;
    bool ReceivingOnAnySocket() const override;

  protected:
    // Where the searches leave from: the search socket, or for a worker
    // without one (the per-address workers) its only socket.
    boost::asio::ip::udp::socket& SearchSocket();

  private:
    std::unique_ptr<CMulticastSearchSocket> m_pSearchSocket;
};
