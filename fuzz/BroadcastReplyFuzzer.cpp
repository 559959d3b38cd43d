// Broadcast replies: any bytes a host on the segment sends to port 67.
#include "RecordChecks.h"

#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceThread/SearchDeviceBroadcastThread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CSearchDeviceBroadcastThread* worker = [] {
        CSearchDeviceClient::SetResultCallback(&CheckingCallback);
        return new CSearchDeviceBroadcastThread; // no socket: only the parser runs
    }();
    FeedDatagram(*worker, data, size);
    return 0;
}
