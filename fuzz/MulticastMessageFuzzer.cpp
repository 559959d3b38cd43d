// Multicast answers and notices: any bytes a host sends to port 1900 or the
// group, through the pure parser the multicast workers call.
#include "RecordChecks.h"

#include "SearchDeviceThread/MulticastMessageParser.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> datagram = Datagram(data, size);
    deviceinfo record;
    if (ParseMulticastMessage(datagram.data(), static_cast<int>(datagram.size()), "10.231.7.9", record))
        CheckRecord(record);
    return 0;
}
