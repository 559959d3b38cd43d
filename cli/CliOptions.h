// The command line of nasscout-cli.
#pragma once

#include "DeviceSource.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct CliOptions {
    // -t: listen exactly this long; not given: until nothing can still be
    // missing (ListingEnd).
    std::optional<double> timeoutSeconds;
    std::size_t count = 0; // -n: end once this many rows are listed; 0: no such end
    bool json = false;
    bool watch = false;
    double rescanSeconds = 30.0; // watch mode; 0: never
    bool all = false;            // other makers too, and (unless protocols were named) the standard ones
    // The protocols whose rows are listed: vendor alone by default, with
    // --all DNS-SD and WS-Discovery too, or exactly those of --protocols.
    DeviceSources protocols = kSourceVendor;
    bool noLegend = false; // tables without their header line
    bool logEnable = false;
    std::string logPrefix;
    bool singleAddress = false;
    bool verbose = false; // the library's own lines on stderr
    bool publish = false; // with watch: announce the devices over DNS-SD
    // Beyond the local link: targets as given, the sweep's rate in
    // datagrams per second, and the remembered devices.
    std::vector<std::string> targets;
    int rate = 500;
    bool noRemember = false;
    bool known = false;  // list the remembered devices, search nothing
    bool forget = false; // remove forgetAddress (empty: all), search nothing
    std::string forgetAddress;
};

struct CliParseResult {
    enum Action { Run, Help, Version, UsageError };
    Action action = Run;
    CliOptions options;
    std::string error; // one line, for UsageError
};

CliParseResult ParseCliOptions(int argc, const char* const* argv);

// The text with each line break made a blank: program_options messages never
// contain one, but a bad argument (or a target) could.
std::string OneLine(std::string text);

// The text --help prints.
std::string CliUsageText();
std::string CliVersionText();
