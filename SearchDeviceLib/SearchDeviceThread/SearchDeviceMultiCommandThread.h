// The per-address worker: a multicast-protocol worker bound to one local address.
#pragma once

#include "SearchDeviceMulticastThread.h"

class CSearchDeviceMultiCommandThead : public CSearchDeviceMulticastThread {
public:
    ~CSearchDeviceMultiCommandThead() override;
};
