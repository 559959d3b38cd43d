// A worker that keeps what reaches it, for the tests of the worker base and the client.
#pragma once

#include "SearchDeviceThread/SearchDeviceThread.h"

#include <mutex>
#include <string>
#include <vector>

struct ReceivedDatagram {
    std::string bytes; // the datagram's bytes
    bool zeroAfter;    // data[length] was a zero byte
    std::string fromIP;
};

class RecordingWorker : public CSearchDeviceThread {
  public:
    explicit RecordingWorker(std::string name = "") : m_name(std::move(name)) {}

    void ClearOldDeviceInfo() override;
    int SendSearchCommandToDevice(dhcppacket& packet) override;
    void HandleReceiveInfo(char* data, int length, std::string& fromIP) override;

    std::vector<ReceivedDatagram> Received();
    std::vector<dhcppacket> Sent();

    // When set, every datagram is reported to the client as a device whose id
    // is the datagram's text.
    bool reportDevices = false;

    // What the searching thread did to the workers, across all of them, in order.
    static std::vector<std::string> Events();

  private:
    std::string m_name;
    std::mutex m_mutex;
    std::vector<ReceivedDatagram> m_received;
    std::vector<dhcppacket> m_sent;
};
