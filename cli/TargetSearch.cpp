/*
 * Parses the texts in order and stops at the first bad one. The ranges of earlier texts are then
 * already appended, so the caller should use them only on Resolved. A lookup failure is checked
 * first and wins over a parse error.
 */
#include "TargetSearch.h"

#include "CliOptions.h"

TargetResolution ResolveTargets(const std::vector<std::string>& texts,
                                std::vector<nasscout::AddressRange>& ranges, std::string& error)
{
    for (const std::string& text : texts) {
        nasscout::TargetParse parsed = nasscout::ParseTarget(text);
        if (!parsed.lookupFailure.empty()) {
            error = OneLine("cannot resolve " + text + ": " + parsed.lookupFailure);
            return TargetResolution::LookupFailed;
        }
        if (!parsed.error.empty()) {
            error = OneLine("--target " + parsed.error);
            return TargetResolution::Malformed;
        }
        ranges.insert(ranges.end(), parsed.ranges.begin(), parsed.ranges.end());
    }
    return TargetResolution::Resolved;
}
