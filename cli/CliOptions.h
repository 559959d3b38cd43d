// The command line of nasscout-cli.
#pragma once

#include <string>

struct CliOptions {
    double timeoutSeconds = 5.0;
    bool json = false;
    bool watch = false;
    double rescanSeconds = 30.0; // watch mode; 0: never
    bool all = false;
    bool logEnable = false;
    std::string logPrefix;
    bool singleAddress = false;
    bool quiet = false;
};

struct CliParseResult {
    enum Action { Run, Help, Version, UsageError };
    Action action = Run;
    CliOptions options;
    std::string error; // one line, for UsageError
};

CliParseResult ParseCliOptions(int argc, const char* const* argv);

// The text --help prints.
std::string CliUsageText();
std::string CliVersionText();
