/*
 * Decides whether the process could reach the machine's real network from two signs: its network
 * namespace compared with that of PID 1, and the addresses on its interfaces. Either sign is
 * enough, and the addresses are looked at only when the namespaces differ or cannot be compared.
 */
#include "NetnsGuard.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <cstring>

namespace nasscout::test {
namespace {

bool SharesInitNamespace()
{
    struct stat self {};
    struct stat init {};
    // PID 1's namespace links are not readable in every sandbox; then only the
    // address check below decides.
    if (stat("/proc/self/ns/net", &self) != 0 || stat("/proc/1/ns/net", &init) != 0)
        return false;
    return self.st_ino == init.st_ino && self.st_dev == init.st_dev;
}

bool AllowedAddress(const struct sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        // In host byte order the top 16 bits of 10.231.x.x are 10 * 256 + 231 = 2791.
        return (ip >> 24) == 127 || (ip >> 16) == ((10u << 8) | 231u);
    }
    if (address->sa_family == AF_INET6) {
        const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&ip) || IN6_IS_ADDR_LINKLOCAL(&ip);
    }
    return true;
}

bool HasOutsideAddress()
{
    struct ifaddrs* list = nullptr;
    // A failed listing counts as an outside address, so doubt leads to a refusal.
    if (getifaddrs(&list) != 0)
        return true;
    bool outside = false;
    for (struct ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
        if (entry->ifa_addr != nullptr && !AllowedAddress(entry->ifa_addr))
            outside = true;
    freeifaddrs(list);
    return outside;
}

} // namespace

bool InMachineNetworkNamespace() { return SharesInitNamespace() || HasOutsideAddress(); }

} // namespace nasscout::test
