// --log: its target is checked before the search, and a write that fails
// later is said once, since the library's log itself reports nothing.
#pragma once

#include <string>

// Turns the PREFIX of --log into the prefix for the library: a PREFIX naming
// an existing directory is that directory (a "/" is added). False, with one
// line in error, when the directory the file would go to is missing or cannot
// be written in.
bool ResolveLogPrefix(const std::string& given, std::string& prefix, std::string& error);

// Writes out the log lines that wait for their batch; once the library's log
// failed to write, says so on stderr, once per run.
void ReportLogWriteFailureOnce();
