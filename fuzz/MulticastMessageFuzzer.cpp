// Multicast answers and notices: any bytes a host sends to port 1900 or the
// group, through the pure parser the multicast workers call. The parser must
// also agree with the key-by-key reference parser on every input.
#include "RecordChecks.h"
#include "ReferenceMulticastParser.h"

#include "SearchDeviceThread/MulticastMessageParser.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void CheckSameAsReference(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const int length = static_cast<int>(size > 1024 ? 1024 : size);
    if (!ParseWithBoth(std::vector<char>(data, data + length), length, "10.231.7.9").Agree())
        std::abort(); // the parsers disagree
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckSameAsReference(data, size);
    std::vector<char> datagram = Datagram(data, size);
    deviceinfo record;
    if (ParseMulticastMessage(datagram.data(), static_cast<int>(datagram.size()), "10.231.7.9", record)) {
        CheckRecord(record);
        // Whatever LOCATION says, the address is the sender's.
        if (std::strcmp(record.ip, "10.231.7.9") != 0)
            std::abort();
    }
    return 0;
}
