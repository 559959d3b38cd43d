#include "CliRun.h"

#include "DeviceJson.h"
#include "DeviceListing.h"
#include "DeviceSearchInterface.h"
#include "DeviceTable.h"
#include "RepeatedSearch.h"
#include "SearchPreflight.h"
#include "StopSignals.h"
#include "WatchFeed.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How often watch mode prints the lines its feed queued.
const std::chrono::milliseconds kWatchPoll(100);

Clock::duration Seconds(double seconds)
{
    // A deadline years away is as good as none, and cannot overflow the clock.
    seconds = std::min(seconds, 1e8);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// A stop signal in watch mode: lines still coming in from changes already
// received are printed until none came for this long (at most kFlushLimit).
const std::chrono::milliseconds kFlushQuiet(100);
const std::chrono::milliseconds kFlushLimit(2000);

// Rounds of silence after which watch mode takes a device off the list.
const int kSilentRounds = 2;

void StartSearch(const CliOptions& o)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.KeepOtherMakers(o.all);
    if (o.watch)
        WatchFeed::Instance().Start(o.json, o.all);
    // The library says nothing when a port or a route is missing; tell the user
    // before it starts, and search with whatever works.
    for (const std::string& line : nasscout::CheckSearchReadiness())
        std::fprintf(stderr, "nasscout-cli: %s\n", line.c_str());
    registry.DeviceSearchDllInit(nullptr, o.logEnable, o.logEnable ? o.logPrefix.c_str() : nullptr,
                                 !o.singleAddress);
}

RepeatedSearch MakeSearch()
{
    return RepeatedSearch([] { CDeviceSearchInterface::GetInstance().SendSearchDeviceCommand(nullptr); });
}

void BeginRound(RepeatedSearch& search)
{
    CDeviceSearchInterface::GetInstance().BeginSearchRound();
    search.Start(Clock::now());
}

int ListOnce(const CliOptions& o, std::FILE* results)
{
    const Clock::time_point deadline = Clock::now() + Seconds(o.timeoutSeconds);
    RepeatedSearch search = MakeSearch();
    BeginRound(search);
    // A stop signal ends the listening early; what was found so far is listed.
    for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
        if (WaitForStopSignal(std::min(deadline, search.NextDue()) - now))
            break;
        search.Poll(Clock::now());
    }

    DeviceListing listing = CollectDevices(o.all);
    if (o.json)
        std::fputs(ListingToJsonLine(listing, o.all).c_str(), results);
    else
        std::fputs(FormatDeviceTable(listing, o.all).c_str(), results);
    std::fflush(results);
    if (listing.empty()) {
        std::fputs("No devices found.\n", stderr);
        return 1;
    }
    return 0;
}

// Prints the queued lines; false when there were none.
bool PrintLines(std::FILE* results)
{
    std::vector<std::string> lines = WatchFeed::Instance().TakeLines();
    for (const std::string& line : lines)
        std::fputs(line.c_str(), results);
    std::fflush(results);
    return !lines.empty();
}

// Every change already received gets its line before the process ends, also
// those the receive threads are still handing over.
void FlushAfterStop(std::FILE* results)
{
    const Clock::time_point limit = Clock::now() + kFlushLimit;
    Clock::time_point quietUntil = Clock::now() + kFlushQuiet;
    for (;;) {
        if (PrintLines(results))
            quietUntil = Clock::now() + kFlushQuiet;
        Clock::time_point now = Clock::now();
        if (now >= quietUntil || now >= limit)
            return;
        std::this_thread::sleep_for(std::min(std::chrono::milliseconds(10), kFlushQuiet));
    }
}

int Watch(const CliOptions& o, std::FILE* results)
{
    // Each rescan first drops the devices that answered none of the last two
    // searches (a device that vanished without a goodbye), then searches again.
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    const bool rescans = o.rescanSeconds > 0;
    RepeatedSearch search = MakeSearch();
    BeginRound(search);
    Clock::time_point nextRescan = Clock::now() + Seconds(o.rescanSeconds);
    for (;;) {
        PrintLines(results);
        Clock::time_point wake = std::min(Clock::now() + kWatchPoll, search.NextDue());
        if (WaitForStopSignal(wake - Clock::now())) {
            FlushAfterStop(results);
            return 0;
        }
        search.Poll(Clock::now());
        if (rescans && Clock::now() >= nextRescan) {
            registry.ExpireSilentDevices(kSilentRounds);
            BeginRound(search);
            nextRescan = Clock::now() + Seconds(o.rescanSeconds);
        }
    }
}

} // namespace

int RunCli(const CliOptions& options, std::FILE* results)
{
    // Before the library starts its threads, so that they inherit the mask.
    BlockStopSignals();
    StartSearch(options);
    return options.watch ? Watch(options, results) : ListOnce(options, results);
}
