// The multicast worker: the SSDP-style exchange on 239.143.255.250 port 1900.
#pragma once

#include "SearchDeviceThread.h"

class CSearchDeviceMulticastThread : public CSearchDeviceThread {
public:
    ~CSearchDeviceMulticastThread() override;
};
