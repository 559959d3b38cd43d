/*
 * Sorts remembered addresses by whether they lie on a local link, checked afresh on each call:
 * UnicastPlan adds the far ones to the targets, and LocalRemembered returns the near ones.
 */
#include "UnicastPlan.h"

#include "LocalLinks.h"

#include <algorithm>

namespace nasscout {

std::vector<AddressRange> UnicastPlan(const std::vector<AddressRange>& targets,
                                      const std::vector<std::string>& remembered)
{
    std::vector<AddressRange> plan = targets;
    if (remembered.empty())
        return plan;
    const std::vector<LocalSubnet> local = LocalSubnets();
    for (const std::string& text : remembered) {
        uint32_t address = 0;
        if (!ParseIPv4(text, address) || OnLocalLink(address, local))
            continue;
        // Looks in the growing plan, not just in targets, so an address remembered twice is added
        // once. Targets themselves are kept as given, even if they overlap.
        const bool covered = std::any_of(plan.begin(), plan.end(), [&](const AddressRange& r) {
            return address >= r.first && address <= r.last;
        });
        if (!covered)
            plan.push_back(AddressRange{address, address});
    }
    return plan;
}

std::vector<uint32_t> LocalRemembered(const std::vector<std::string>& remembered)
{
    std::vector<uint32_t> local;
    // With nothing remembered the links need not be looked up.
    if (remembered.empty())
        return local;
    const std::vector<LocalSubnet> subnets = LocalSubnets();
    for (const std::string& text : remembered) {
        uint32_t address = 0;
        if (ParseIPv4(text, address) && OnLocalLink(address, subnets))
            local.push_back(address);
    }
    return local;
}

} // namespace nasscout
