#include "CliRun.h"

#include "DeviceJson.h"
#include "DeviceListing.h"
#include "DeviceSearchInterface.h"
#include "DeviceTable.h"
#include "DnsSdWatch.h"
#include "KnownDevices.h"
#include "LogTarget.h"
#include "OtherMakers.h"
#include "ResultsOutput.h"
#include "SearchPreflight.h"
#include "StopSignals.h"
#include "TargetSearch.h"
#include "WatchFeed.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How often watch mode prints the lines its feed queued, and how often a
// failed log write is looked for.
const std::chrono::milliseconds kWatchPoll(100);
// Watch mode writes what it found at most this often (and when it ends).
const std::chrono::seconds kRememberEvery(2);

Clock::duration Seconds(double seconds)
{
    // A deadline years away is as good as none, and cannot overflow the clock.
    seconds = std::min(seconds, 1e8);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Returns false when a stop signal ended the search to the targets.
bool StartSearch(const CliOptions& o, TargetSearch& beyond,
                 const std::function<bool(std::chrono::nanoseconds)>& wait)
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
    return beyond.Send(wait);
}

int ListOnce(const CliOptions& o, TargetSearch& beyond, std::FILE* results)
{
    // The listening time starts once the last target has been sent its search.
    const bool stopped = !StartSearch(o, beyond, WaitForStopSignal);
    const Clock::time_point deadline = Clock::now() + Seconds(o.timeoutSeconds);
    // A stop signal ends the listening early; what was found so far is listed.
    while (!stopped && Clock::now() < deadline) {
        ReportLogWriteFailureOnce();
        if (WaitForStopSignal(std::min<Clock::duration>(deadline - Clock::now(), kWatchPoll)))
            break;
    }
    ReportLogWriteFailureOnce();
    beyond.RememberFound();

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

int Watch(const CliOptions& o, TargetSearch& beyond, std::FILE* results)
{
    bool changed = false;
    bool lost = false;
    Clock::time_point nextRemember = Clock::now() + kRememberEvery;
    // False when the results could not be written.
    auto printChanges = [&] {
        std::string lines;
        for (const std::string& line : WatchFeed::Instance().TakeLines())
            lines += line;
        if (!lines.empty() && !WriteResults(results, lines))
            return false;
        ReportLogWriteFailureOnce();
        changed = changed || !lines.empty();
        if (changed && Clock::now() >= nextRemember) {
            beyond.RememberFound();
            changed = false;
            nextRemember = Clock::now() + kRememberEvery;
        }
        return true;
    };
    // A long sweep keeps printing the changes it brings.
    auto waitPrinting = [&](std::chrono::nanoseconds timeout) {
        if (!printChanges()) {
            lost = true;
            return true;
        }
        return WaitForStopSignal(std::min<std::chrono::nanoseconds>(timeout, kWatchPoll));
    };
    auto stop = [&] {
        const int error = errno;
        beyond.RememberFound();
        return lost ? ReportLostResults(error) : 0;
    };

    if (!StartSearch(o, beyond, waitPrinting))
        return stop();
    const bool rescans = o.rescanSeconds > 0;
    Clock::time_point nextRescan = Clock::now() + Seconds(o.rescanSeconds);
    for (;;) {
        if (!printChanges()) {
            lost = true;
            return stop();
        }
        if (WaitForStopSignal(kWatchPoll))
            return stop();
        if (rescans && Clock::now() >= nextRescan) {
            CDeviceSearchInterface::GetInstance().SendSearchDeviceCommand(nullptr);
            if (!beyond.Send(waitPrinting))
                return stop();
            nextRescan = Clock::now() + Seconds(o.rescanSeconds);
        }
    }
}

} // namespace

int RunCli(const CliOptions& options, const std::vector<nasscout::AddressRange>& targets, std::FILE* results)
{
    if (options.known)
        return ListKnownDevices(options, results);
    if (options.forget)
        return ForgetDevices(options);
    // Before the library starts its threads, so that they inherit the mask.
    BlockStopSignals();
    std::unique_ptr<DnsSdWatch> publishing;
    if (options.watch && options.publish)
        publishing.reset(new DnsSdWatch(CDeviceSearchInterface::GetInstance()));
    TargetSearch beyond(targets, options);
    return options.watch ? Watch(options, beyond, results) : ListOnce(options, beyond, results);
}
