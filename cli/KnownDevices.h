// --known and --forget: the remembered devices, without a search.
#pragma once

#include "CliOptions.h"

#include <cstdio>

// Exit status: 0 when something was listed, 1 when nothing is remembered,
// kExitResultsLost when the list could not be written.
int ListKnownDevices(const CliOptions& options, std::FILE* results);
// Exit status: 0 when an entry was removed (or all were, even none), 1 when
// the address is not remembered or the file could not be written.
int ForgetDevices(const CliOptions& options);
