// Multicast answers and notices: any bytes a host sends to port 1900 or the group.
#include "RecordChecks.h"

#include "SearchDeviceThread/SearchDeviceMulticastThread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzWorker<CSearchDeviceMulticastThread>(data, size);
}
