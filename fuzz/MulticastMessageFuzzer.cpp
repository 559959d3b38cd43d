// Multicast answers and notices: any bytes a host sends to port 1900 or the group.
#include "RecordChecks.h"

#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceThread/SearchDeviceMulticastThread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CSearchDeviceMulticastThread* worker = [] {
        CSearchDeviceClient::SetResultCallback(&CheckingCallback);
        return new CSearchDeviceMulticastThread; // no socket: only the parser runs
    }();
    FeedDatagram(*worker, data, size);
    return 0;
}
