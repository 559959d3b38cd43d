#include "TargetSearch.h"

#include "AddressSweep.h"
#include "CliOptions.h"
#include "DeviceSearchInterface.h"
#include "RememberedDevices.h"
#include "RepeatedSearch.h"
#include "SearchToAddress.h"
#include "SweepProgress.h"
#include "UnicastPlan.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

void Warn(const std::string& line)
{
    if (!line.empty())
        std::fprintf(stderr, "nasscout-cli: %s\n", line.c_str());
}

} // namespace

TargetResolution ResolveTargets(const std::vector<std::string>& texts,
                                std::vector<nasscout::AddressRange>& ranges, std::string& error)
{
    for (const std::string& text : texts) {
        nasscout::TargetParse parsed = nasscout::ParseTarget(text);
        if (!parsed.lookupFailure.empty()) {
            error = OneLine("cannot resolve " + text + ": " + parsed.lookupFailure);
            return TargetResolution::LookupFailed;
        }
        if (!parsed.error.empty()) {
            error = OneLine("--target " + parsed.error);
            return TargetResolution::Malformed;
        }
        ranges.insert(ranges.end(), parsed.ranges.begin(), parsed.ranges.end());
    }
    return TargetResolution::Resolved;
}

TargetSearch::TargetSearch(std::vector<nasscout::AddressRange> targets, const CliOptions& options)
    : m_Targets(std::move(targets)), m_nRate(options.rate)
{
    if (options.noRemember)
        return;
    const std::string path = nasscout::DeviceMemory::DefaultPath();
    if (path.empty())
        return;
    m_Memory.reset(new nasscout::FoundMemory(CDeviceSearchInterface::GetInstance(), path));
    std::string warning;
    for (const nasscout::RememberedDevice& device :
         m_Memory->Load(static_cast<int64_t>(std::time(nullptr)), warning))
        m_Remembered.push_back(device.address);
    Warn(warning);
}

bool TargetSearch::Send(const std::function<bool(std::chrono::nanoseconds)>& wait)
{
    // Local links get the broadcast and the group search already.
    const std::vector<nasscout::AddressRange> plan = nasscout::UnicastPlan(m_Targets, m_Remembered);
    if (plan.empty())
        return true;
    const uint64_t perPass = nasscout::CountAddresses(plan);
    const uint64_t total = perPass * RepeatedSearch::kSends;
    SweepProgress progress(total, nasscout::SweepDuration(total, m_nRate));
    nasscout::SweepHooks hooks;
    hooks.send = [](uint32_t address) { SendSearchToAddress(boost::asio::ip::address_v4(address)); };
    hooks.wait = wait;
    // Sent three times like the local search. A pass starts the local repeats'
    // gap after the one before, and never sooner than the rate allows after
    // the last send of the one before, so the ceiling holds across passes.
    using Clock = std::chrono::steady_clock;
    Clock::time_point passStart = Clock::now();
    for (int pass = 0; pass < RepeatedSearch::kSends; ++pass) {
        if (pass > 0) {
            const Clock::time_point due = std::max(passStart + RepeatedSearch::kGap,
                                                   Clock::now() + nasscout::SweepDuration(2, m_nRate));
            for (Clock::time_point now = Clock::now(); now < due; now = Clock::now())
                if (wait(due - now))
                    return false;
            passStart = Clock::now();
        }
        const uint64_t before = perPass * static_cast<uint64_t>(pass);
        hooks.progress = [&progress, before](uint64_t done, uint64_t) { progress.Update(before + done); };
        if (!nasscout::SweepAddresses(plan, m_nRate, hooks))
            return false;
    }
    return true;
}

void TargetSearch::RememberFound()
{
    if (!m_Memory)
        return;
    std::string warning;
    m_Memory->RememberFound(static_cast<int64_t>(std::time(nullptr)), warning);
    Warn(warning);
}
