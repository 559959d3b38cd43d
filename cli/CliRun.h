// One run of nasscout-cli: start the library through the registry, search,
// then print the list once, or follow it in watch mode.
#pragma once

#include "CliOptions.h"
#include "SearchTargets.h"

#include <cstdio>

// targets: the resolved --target values. With --known or --forget nothing is
// searched. Returns the exit status: 0 when a device was listed (always 0 in
// watch mode), 1 when none, kExitResultsLost when the results could not be written.
int RunCli(const CliOptions& options, const std::vector<nasscout::AddressRange>& targets, std::FILE* results);
