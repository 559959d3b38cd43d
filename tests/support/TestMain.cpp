// main() of every test binary: refuses to run in the machine's own network
// namespace, where anything a test sends could leave the machine, and keeps
// the programs it starts off the machine's system bus: the machine's
// avahi-daemon would browse and publish on the machine's own network. Tests
// of DNS-SD give them a bus of their own (tests/dnssd/DnsSdLan.h).
#include "NetnsGuard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    bool listingOnly = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            listingOnly = true;
    if (!listingOnly && nasscout::test::InMachineNetworkNamespace()) {
        std::fprintf(stderr,
                     "%s: refusing to run in the machine's own network namespace; "
                     "run it through tests/isolate or the LAN harness\n",
                     argv[0]);
        return 1;
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/nasscout-tests-have-no-system-bus", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
