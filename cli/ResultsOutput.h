// Standard output carries the results: a write or flush that fails there
// means results were lost, which the exit status has to say.
#pragma once

#include <cstdio>
#include <string>

// The exit status when results could not be written.
constexpr int kExitResultsLost = 3;

// Writes the text and flushes it; false when either failed (errno says why).
bool WriteResults(std::FILE* results, const std::string& text);

// Says once on stderr that the results were lost, with the reason; returns
// kExitResultsLost.
int ReportLostResults(int error);
