// Broadcast replies: any bytes a host on the segment sends to port 67.
#include "RecordChecks.h"

#include "SearchDeviceThread/SearchDeviceBroadcastThread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzWorker<CSearchDeviceBroadcastThread>(data, size);
}
