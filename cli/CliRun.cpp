#include "CliRun.h"

#include "DeviceJson.h"
#include "DeviceListing.h"
#include "DeviceSearchInterface.h"
#include "DeviceTable.h"
#include "DnsSdWatch.h"
#include "LogTarget.h"
#include "OtherMakers.h"
#include "ResultsOutput.h"
#include "SearchPreflight.h"
#include "StopSignals.h"
#include "WatchFeed.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// How often watch mode prints the lines its feed queued, and how often a
// failed log write is looked for.
const std::chrono::milliseconds kWatchPoll(100);

Clock::duration Seconds(double seconds)
{
    // A deadline years away is as good as none, and cannot overflow the clock.
    seconds = std::min(seconds, 1e8);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void StartSearch(const CliOptions& o)
{
    // Like the window: no forward callback, unless other makers or every
    // single change of the list are wanted.
    DeviceRecallFunc forward = nullptr;
    if (o.watch) {
        WatchFeed::Instance().Configure(o.json, o.all);
        forward = &WatchFeed::ForwardCallback;
    } else if (o.all) {
        forward = &OtherMakerList::ForwardCallback;
    }
    // The library says nothing when a port or a route is missing; tell the user
    // before it starts, and search with whatever works.
    for (const std::string& line : nasscout::CheckSearchReadiness())
        std::fprintf(stderr, "nasscout-cli: %s\n", line.c_str());
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.DeviceSearchDllInit(forward, o.logEnable, o.logEnable ? o.logPrefix.c_str() : nullptr,
                                 !o.singleAddress);
    registry.SendSearchDeviceCommand(nullptr);
}

int ListOnce(const CliOptions& o, std::FILE* results)
{
    const Clock::time_point deadline = Clock::now() + Seconds(o.timeoutSeconds);
    // A stop signal ends the listening early; what was found so far is listed.
    while (Clock::now() < deadline) {
        ReportLogWriteFailureOnce();
        if (WaitForStopSignal(std::min<Clock::duration>(deadline - Clock::now(), kWatchPoll)))
            break;
    }
    ReportLogWriteFailureOnce();

    DeviceListing listing = CollectDevices(o.all);
    const std::string text = o.json ? ListingToJsonLine(listing, o.all) : FormatDeviceTable(listing, o.all);
    if (!WriteResults(results, text))
        return ReportLostResults(errno);
    if (listing.empty()) {
        std::fputs("No devices found.\n", stderr);
        return 1;
    }
    return 0;
}

int Watch(const CliOptions& o, std::FILE* results)
{
    const bool rescans = o.rescanSeconds > 0;
    Clock::time_point nextRescan = Clock::now() + Seconds(o.rescanSeconds);
    for (;;) {
        std::string lines;
        for (const std::string& line : WatchFeed::Instance().TakeLines())
            lines += line;
        if (!lines.empty() && !WriteResults(results, lines))
            return ReportLostResults(errno);
        ReportLogWriteFailureOnce();
        if (WaitForStopSignal(kWatchPoll))
            return 0;
        if (rescans && Clock::now() >= nextRescan) {
            CDeviceSearchInterface::GetInstance().SendSearchDeviceCommand(nullptr);
            nextRescan = Clock::now() + Seconds(o.rescanSeconds);
        }
    }
}

} // namespace

int RunCli(const CliOptions& options, std::FILE* results)
{
    // Before the library starts its threads, so that they inherit the mask.
    BlockStopSignals();
    std::unique_ptr<DnsSdWatch> publishing;
    if (options.watch && options.publish)
        publishing.reset(new DnsSdWatch(CDeviceSearchInterface::GetInstance()));
    StartSearch(options);
    return options.watch ? Watch(options, results) : ListOnce(options, results);
}
