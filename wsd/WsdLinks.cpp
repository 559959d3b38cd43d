/*
 * Builds the link list from one getifaddrs snapshot, in host byte order; if that call fails, the
 * list is empty.
 */
#include "WsdLinks.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace wsd {

std::vector<Link> LocalLinks()
{
    std::vector<Link> links;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return links;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address can have a null ifa_addr, so that is tested before the
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_netmask)
            continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK) ||
            !(entry->ifa_flags & IFF_MULTICAST))
            continue;
        Link link;
        link.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        link.mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        links.push_back(link);
    }
    freeifaddrs(list);
    return links;
}

} // namespace wsd
