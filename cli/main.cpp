// nasscout-cli: finds storage devices from a terminal or a script.
#include "CliOptions.h"
#include "CliRun.h"
#include "OutputRedirect.h"
#include "TargetSearch.h"

#include <cstdio>

int main(int argc, char** argv)
{
    CliParseResult parsed = ParseCliOptions(argc, argv);
    switch (parsed.action) {
    case CliParseResult::Help:
        std::fputs(CliUsageText().c_str(), stdout);
        return 0;
    case CliParseResult::Version:
        std::fputs(CliVersionText().c_str(), stdout);
        return 0;
    case CliParseResult::UsageError:
        std::fprintf(stderr, "nasscout-cli: %s (see --help)\n", parsed.error.c_str());
        return 2;
    case CliParseResult::Run:
        break;
    }

    // Names are looked up once, here: one that does not resolve is a usage error.
    std::vector<nasscout::AddressRange> targets;
    std::string error;
    if (!ResolveTargets(parsed.options.targets, targets, error)) {
        std::fprintf(stderr, "nasscout-cli: %s (see --help)\n", error.c_str());
        return 2;
    }

    std::FILE* results = SeparateResultsFromStdout(parsed.options.quiet);
    if (results == nullptr) {
        std::perror("nasscout-cli: cannot set up standard output");
        return 1;
    }
    int status = RunCli(parsed.options, targets, results);
    std::fflush(results);
    // The receive threads still run; nothing they touch is destroyed at exit.
    return status;
}
