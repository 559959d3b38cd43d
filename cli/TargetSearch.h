// The --target values, looked up once before the search starts: the search
// session gets addresses only.
#pragma once

#include "SearchTargets.h"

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
