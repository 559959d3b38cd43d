// The broadcast worker: the 148-byte exchange on UDP ports 67 and 68.
#pragma once

#include "SearchDeviceThread.h"

class CSearchDeviceBroadcastThread : public CSearchDeviceThread {
public:
    ~CSearchDeviceBroadcastThread() override;
};
