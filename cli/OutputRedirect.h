// Keeps standard output for results only.
#pragma once

#include <cstdio>

// Moves the program's own output to a duplicate of descriptor 1 and points
// descriptor 1 at /dev/null (or at stderr with showLibraryLines), so that
// whatever the library and the registry print never mixes with the results.
// Call before anything is written to stdout. Returns the stream for results,
// or null.
std::FILE* SeparateResultsFromStdout(bool showLibraryLines);
