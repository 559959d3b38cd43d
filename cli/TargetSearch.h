// The part of every search that goes past the local link: the targets given
// with --target and the remembered devices that are not on a local link, each
// sent a search of its own at the rate asked.
#pragma once

#include "CliOptions.h"
#include "FoundMemory.h"
#include "SearchTargets.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The exit status when a --target name could not be looked up.
constexpr int kExitLookupFailed = 4;

enum class TargetResolution { Resolved, Malformed, LookupFailed };

// Resolves every --target (names are looked up here, once). Otherwise a
// one-line error naming the bad value: Malformed for one that cannot be a
// target, LookupFailed for a name the resolver could not look up.
TargetResolution ResolveTargets(const std::vector<std::string>& texts,
                                std::vector<nasscout::AddressRange>& ranges, std::string& error);

class TargetSearch {
  public:
    // Reads the remembered devices unless noRemember (a damaged file is set
    // aside with one line on stderr).
    TargetSearch(std::vector<nasscout::AddressRange> targets, const CliOptions& options);

    // Sends the unicast searches; wait is how the sweep sleeps (true: stop).
    // False when stopped.
    bool Send(const std::function<bool(std::chrono::nanoseconds)>& wait);
    // Adds the registry's devices that answered a search to the remembered
    // ones; a failure is said once in a run.
    void RememberFound();

  private:
    std::vector<nasscout::AddressRange> m_Targets;
    int m_nRate;
    std::unique_ptr<nasscout::FoundMemory> m_Memory; // null: nothing is read or written
    std::vector<std::string> m_Remembered;
};
