/*
 * Lists the IPv4 address and mask of the interfaces that are up, in host byte order, and tests an
 * address against such a list, which the caller passes in so that one snapshot can serve many
 * tests.
 */
#include "LocalLinks.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace nasscout {

std::vector<LocalSubnet> LocalSubnets()
{
    std::vector<LocalSubnet> subnets;
    ifaddrs* list = nullptr;
    // On failure the list is empty, and OnLocalLink() then finds no address local.
    if (getifaddrs(&list) != 0)
        return subnets;
    for (ifaddrs* at = list; at != nullptr; at = at->ifa_next) {
        // getifaddrs() may give an entry a null address, so that is tested before sa_family is
        // read.
        if (at->ifa_addr == nullptr || at->ifa_netmask == nullptr || at->ifa_addr->sa_family != AF_INET ||
            (at->ifa_flags & IFF_UP) == 0)
            continue;
        LocalSubnet subnet;
        subnet.address = ntohl(reinterpret_cast<const sockaddr_in*>(at->ifa_addr)->sin_addr.s_addr);
        subnet.mask = ntohl(reinterpret_cast<const sockaddr_in*>(at->ifa_netmask)->sin_addr.s_addr);
        subnets.push_back(subnet);
    }
    freeifaddrs(list);
    return subnets;
}

bool OnLocalLink(uint32_t address, const std::vector<LocalSubnet>& subnets)
{
    return std::any_of(subnets.begin(), subnets.end(),
                       [&](const LocalSubnet& s) { return s.Contains(address); });
}

} // namespace nasscout
