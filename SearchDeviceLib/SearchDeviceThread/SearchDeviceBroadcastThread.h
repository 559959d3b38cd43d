// The broadcast worker: the 148-byte exchange on UDP ports 67 and 68.
#pragma once

#include "SearchDeviceThread.h"

#include <string>

class CSearchDeviceBroadcastThread : public CSearchDeviceThread {
  public:
    ~CSearchDeviceBroadcastThread() override;

    using CSearchDeviceThread::InitSearchThread;
    // Opens the socket with broadcast allowed, binds 0.0.0.0:m_nLocalPort, gives
    // up the capability that binding needed, and starts the receive thread. A
    // failure is logged; there is no retry.
    void InitSearchThread() override;
    // Broadcasts the packet's 148 bytes as they are to 255.255.255.255:68.
    int SendSearchCommandToDevice(dhcppacket& packet) override;
    // The same 148 bytes to address:68.
    int SendSearchCommandToAddress(const boost::asio::ip::address_v4& address, dhcppacket& packet) override;
    // One datagram; only a 148-byte reply whose first byte is 12 is a device.
    void HandleReceiveInfo(char* data, int length, std::string& fromIP) override;

    // text is a reply's 128-byte text field: it ends at its first NUL or after
    // 128 bytes. Copies at most maxLength characters of the value that follows
    // the first occurrence of key, up to the next '&', without a terminator.
    // Returns 1 when the key was found, else 0 and dest is left as it was.
    int FindStringValue(char* text, char* dest, int maxLength, char* key, int keyLength);

  private:
    // Clears every capability of every thread when the process got
    // CAP_NET_BIND_SERVICE for port 67 (see Common/BindPrivilege.h); logged.
    void GiveUpBindPrivilege();
};
