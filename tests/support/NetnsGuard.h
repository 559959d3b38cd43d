#pragma once

namespace nasscout::test {

// True when this process may reach the machine's own network: it shares PID 1's
// network namespace, or some interface holds an address outside loopback,
// IPv6 link-local and the test range 10.231.0.0/16.
bool InMachineNetworkNamespace();

} // namespace nasscout::test
