// The per-address worker: a multicast-protocol worker bound to one local address.
#pragma once

#include "SearchDeviceMulticastThread.h"

// Searches from its own address and port and gets the answers sent back there.
// It joins no group, so the group's notices reach the multicast worker only.
class CSearchDeviceMultiCommandThead : public CSearchDeviceMulticastThread {
  public:
    ~CSearchDeviceMultiCommandThead() override;
    using CSearchDeviceThread::InitSearchThread;
    void InitSearchThread() override;
    void ExitSearchThread() override;
};
