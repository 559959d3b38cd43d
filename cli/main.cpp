// nasscout-cli: finds storage devices from a terminal or a script.
#include "CliOptions.h"
#include "CliRun.h"
#include "LogTarget.h"
#include "OutputRedirect.h"
#include "ResultsOutput.h"
#include "TargetSearch.h"

#include <cerrno>
#include <cstdio>

namespace {

int UsageError(const std::string& reason)
{
    std::fprintf(stderr, "nasscout-cli: %s (see --help)\n", reason.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    CliParseResult parsed = ParseCliOptions(argc, argv);
    switch (parsed.action) {
    case CliParseResult::Help:
        return WriteResults(stdout, CliUsageText()) ? 0 : ReportLostResults(errno);
    case CliParseResult::Version:
        return WriteResults(stdout, CliVersionText()) ? 0 : ReportLostResults(errno);
    case CliParseResult::UsageError:
        return UsageError(parsed.error);
    case CliParseResult::Run:
        break;
    }

    CliOptions& options = parsed.options;
    if (options.logEnable) {
        std::string error;
        if (!ResolveLogPrefix(options.logPrefix, options.logPrefix, error))
            return UsageError(error);
    }

    // Names are looked up once, here. A target that cannot be one is a usage
    // error; a lookup that failed (no such name, no answer) is not the
    // caller's mistake and gets a status of its own.
    std::vector<nasscout::AddressRange> targets;
    std::string error;
    switch (ResolveTargets(options.targets, targets, error)) {
    case TargetResolution::Resolved:
        break;
    case TargetResolution::Malformed:
        return UsageError(error);
    case TargetResolution::LookupFailed:
        std::fprintf(stderr, "nasscout-cli: %s\n", error.c_str());
        return kExitLookupFailed;
    }

    std::FILE* results = SeparateResultsFromStdout(options.verbose);
    if (results == nullptr)
        return ReportLostResults(errno);
    int status = RunCli(options, targets, results);
    // Whatever is still buffered has to reach its file too.
    errno = 0;
    if (std::fclose(results) != 0 && status != kExitResultsLost)
        status = ReportLostResults(errno);
    // The receive threads still run; nothing they touch is destroyed at exit.
    return status;
}
