/*
 * Brings up a real wsdd as a peer for the LAN tests and turns recorded messages into ones a test
 * can send by hand.
 */
#include "WsdLan.h"

#include "TestSupport.h"

#include <stdexcept>
#include <vector>

namespace wsdlan {

nasscout::lan::Process StartWsdd(const std::string& ns, const std::string& name, const std::string& workgroup,
                                 const std::string& uuid)
{
    const nasscout::lan::LanEnv& lan = nasscout::lan::LanEnv::Get();
    nasscout::lan::Process wsdd = nasscout::lan::Spawn(
        ns, {"wsdd", "-4", "-v", "-i", lan.Interface(), "-n", name, "-w", workgroup, "-U", uuid}, "wsdd");
    // A multicast Probe sent before the join would miss wsdd, so the Process is handed back only
    // after it.
    if (!wsdd.WaitForStderr("joined multicast group", std::chrono::seconds(15)))
        throw std::runtime_error("wsdd did not join the group: " + wsdd.Stderr());
    return wsdd;
}

std::string GoldenMessage(const std::string& file,
                          const std::vector<std::pair<std::string, std::string>>& replacements)
{
    std::string text = nasscout::test::ReadFile(std::string(NASSCOUT_WSD_GOLDEN_DIR) + "/" + file);
    // Pairs apply in order, so a later one also sees text an earlier one put in. The search
    // resumes behind the inserted text: a replacement containing its own search string is not
    // replaced again.
    for (const auto& replacement : replacements)
        for (std::size_t at = text.find(replacement.first); at != std::string::npos;
             at = text.find(replacement.first, at + replacement.second.size()))
            text.replace(at, replacement.first.size(), replacement.second);
    return text;
}

} // namespace wsdlan
