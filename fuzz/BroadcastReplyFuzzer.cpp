// Broadcast replies: any bytes a host on the segment sends to port 67,
// through the pure parser the broadcast worker calls.
#include "RecordChecks.h"

#include "SearchDeviceThread/BroadcastReplyParser.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> datagram = Datagram(data, size);
    deviceinfo record;
    const BroadcastReplyKind kind =
        ParseBroadcastReply(datagram.data(), static_cast<int>(datagram.size()), "10.231.7.9", record);
    if (kind == BroadcastReplyKind::Device)
        CheckRecord(record);
    return 0;
}
