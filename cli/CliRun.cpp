#include "CliRun.h"

#include "AddedRecords.h"

#include "DeviceJson.h"
#include "DeviceListing.h"
#include "DeviceSearchInterface.h"
#include "DeviceTable.h"
#include "DnsSdSource.h"
#include "DnsSdWatch.h"
#include "KnownDevices.h"
#include "ListingEnd.h"
#include "LogTarget.h"
#include "RememberedDevices.h"
#include "ResultsOutput.h"
#include "SearchPreflight.h"
#include "SearchSession.h"
#include "StopSignals.h"
#include "SweepProgress.h"
#include "UnicastPlan.h"
#include "WatchFeed.h"
#include "WatchOutput.h"
#include "WsdSource.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using nasscout::SearchSession;

// How often watch mode prints the lines its feed queued, and how often a
// failed log write is looked for.
const std::chrono::milliseconds kWatchPoll(100);

Clock::duration Seconds(double seconds)
{
    // A deadline years away is as good as none, and cannot overflow the clock.
    seconds = std::min(seconds, 1e8);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// A stop signal in watch mode: lines still coming in from changes already
// received are printed until none came for this long, or until the reader
// took nothing for this long (at most kFlushLimit,
// which leaves room for the final write of the remembered devices within 2 s).
const std::chrono::milliseconds kFlushQuiet(100);
const std::chrono::milliseconds kFlushLimit(1000);

// The targets' addresses that WS-Discovery probes one by one, as many as it takes.
std::vector<uint32_t> WsdTargets(const std::vector<nasscout::AddressRange>& targets)
{
    std::vector<uint32_t> addresses;
    for (const nasscout::AddressRange& range : targets)
        for (uint64_t a = range.first; a <= range.last && addresses.size() < WsdSource::kMaxTargets; ++a)
            addresses.push_back(static_cast<uint32_t>(a));
    return addresses;
}

// The WS-Discovery source when it was asked for, else null.
WsdSource* StartLibrary(const CliOptions& o, const std::vector<nasscout::AddressRange>& targets)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.KeepOtherMakers(o.all);
    if (o.watch)
        WatchFeed::Instance().Start(o.json, o.all, o.protocols);
    if (o.protocols & kSourceDnsSd)
        StartDnsSdSource(registry); // once the feed listens: no row goes unseen
    WsdSource* wsd = (o.protocols & kSourceWsd) ? &StartWsdSource(registry, WsdTargets(targets)) : nullptr;
    // The library says nothing when a port or a route is missing; tell the user
    // before it starts, and search with whatever works.
    for (const std::string& line : nasscout::CheckSearchReadiness())
        std::fprintf(stderr, "nasscout-cli: %s\n", line.c_str());
    registry.DeviceSearchDllInit(nullptr, o.logEnable, o.logEnable ? o.logPrefix.c_str() : nullptr,
                                 !o.singleAddress);
    return wsd;
}

// How long to wait now: at most timeout, and no later than the session's next send.
std::chrono::nanoseconds Until(const SearchSession& session, std::chrono::nanoseconds timeout)
{
    const Clock::time_point now = Clock::now();
    const Clock::time_point due = session.NextDue();
    if (due <= now)
        return std::chrono::nanoseconds(0);
    if (due - now < timeout)
        return std::chrono::duration_cast<std::chrono::nanoseconds>(due - now);
    return timeout;
}

nasscout::ListingEnd::Options EndOptions(const CliOptions& o)
{
    nasscout::ListingEnd::Options end;
    if (o.timeoutSeconds)
        end.listen = Seconds(*o.timeoutSeconds);
    end.rows = o.count;
    end.vendor = (o.protocols & kSourceVendor) != 0;
    return end;
}

// bar: the sweep's progress bar while one is shown; a stop clears it.
int ListOnce(const CliOptions& o, const std::vector<nasscout::AddressRange>& targets, SearchSession& session,
             std::unique_ptr<SweepProgress>& bar, std::FILE* results)
{
    nasscout::ListingEnd end(EndOptions(o));
    end.Expect(nasscout::LocalRemembered(session.Remembered()), targets);
    // DNS-SD's daemon says when it has listed all it knows for now.
    const bool dnsSd = (o.protocols & kSourceDnsSd) != 0;
    if (dnsSd)
        end.Await(kSourceDnsSd);
    // Before the library starts: no record goes unseen.
    AddedRecords added(CDeviceSearchInterface::GetInstance());
    WsdSource* wsd = StartLibrary(o, targets);
    // WS-Discovery has all its answers once its Probe's match window is over.
    if (wsd)
        end.Await(kSourceWsd);
    const Clock::time_point first = Clock::now();
    session.StartRound(first);
    end.Started(first);
    // -n looks at the rows more often: it ends as soon as they are there; so
    // does a listing that waits for a source's report.
    const Clock::duration poll =
        o.count > 0 || dnsSd || wsd ? Clock::duration(std::chrono::milliseconds(20)) : kWatchPoll;
    // A stop signal ends the listening early; what was found so far is listed.
    for (;;) {
        const Clock::time_point now = Clock::now();
        end.Sent(session.LastSend(), session.NextDue() != Clock::time_point::max());
        // -t counts from when the last target has been sent its search.
        if (!session.Sweeping())
            end.Swept(now);
        // Before the additions: the source's rows are in the registry when it reports.
        if (dnsSd)
            if (const std::optional<Clock::time_point> at = DnsSdSourceReportedAt())
                end.Reported(kSourceDnsSd, *at);
        const Clock::time_point wsdWindowEnd = wsd ? wsd->MatchWindowEnd() : Clock::time_point{};
        if (wsd && wsdWindowEnd != Clock::time_point{}) {
            end.ReportsBy(kSourceWsd, wsdWindowEnd);
            if (now >= wsdWindowEnd)
                end.Reported(kSourceWsd, wsdWindowEnd);
        }
        if (added.TellSince(end) && o.count > 0)
            end.Listed(CollectDevices(o.all, o.protocols).size());
        const Clock::time_point deadline = end.Deadline();
        if (now >= deadline)
            break;
        ReportLogWriteFailureOnce();
        const Clock::duration left = deadline == Clock::time_point::max() ? poll : deadline - now;
        if (WaitForStopSignal(Until(session, std::min(left, poll)))) {
            bar.reset();
            break;
        }
        session.Poll(Clock::now());
    }
    ReportLogWriteFailureOnce();
    session.RememberFound();

    DeviceListing listing = CollectDevices(o.all, o.protocols);
    const bool marks = MarksRows(o.all, o.protocols);
    const std::string text =
        o.json ? ListingToJsonLine(listing, marks) : FormatDeviceTable(listing, marks, !o.noLegend);
    if (!WriteResults(results, text))
        return ReportLostResults(errno);
    if (listing.empty()) {
        std::fputs("No devices found.\n", stderr);
        return 1;
    }
    return 0;
}

int Watch(const CliOptions& o, const std::vector<nasscout::AddressRange>& targets, SearchSession& session,
          std::unique_ptr<SweepProgress>& bar, std::FILE* results)
{
    // The lines go straight to the descriptor: nothing waits in the stream's
    // buffer, so closing it at the end never blocks.
    WatchOutput output(fileno(results));
    WsdSource* wsd = StartLibrary(o, targets);
    WatchFeed& feed = WatchFeed::Instance();
    // A change ends the wait for it at once, not at the next poll.
    output.WakeOn(feed.WakeDescriptor());
    WatchOutput::Event ending = WatchOutput::Event::TimedOut;
    // Lines are taken from the feed only once the last ones are written; until
    // then the feed merges what comes per device.
    // releaseHeld: new devices still waiting for their second record are
    // printed as they are.
    auto takeLines = [&](bool releaseHeld) {
        if (!output.Idle())
            return false;
        std::string lines;
        for (const std::string& line : feed.TakeLines(releaseHeld))
            lines += line;
        output.Queue(lines);
        return !lines.empty();
    };
    auto housekeeping = [&] {
        ReportLogWriteFailureOnce();
        session.RememberChanged(feed.Changes(), Clock::now());
    };
    // Writes lines until timeout; true when the watch has to end (ending says why).
    auto pump = [&](std::chrono::nanoseconds timeout) {
        const Clock::time_point deadline = Clock::now() + timeout;
        for (;;) {
            takeLines(false);
            housekeeping();
            const WatchOutput::Event event =
                output.Wait(std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()));
            feed.SetMerging(output.Blocked());
            if (event != WatchOutput::Event::TimedOut) {
                ending = event;
                return true;
            }
            if (Clock::now() >= deadline)
                return false;
        }
    };
    // After a stop signal every change already received gets its line, also
    // those the receive threads are still handing over, as long as the reader
    // takes them; a reader that takes nothing does not hold the exit up.
    auto flush = [&] {
        const Clock::time_point limit = Clock::now() + kFlushLimit;
        Clock::time_point quietUntil = Clock::now() + kFlushQuiet;
        Clock::time_point stalledUntil = Clock::now() + kFlushQuiet;
        std::uint64_t written = output.Written();
        for (;;) {
            if (takeLines(true))
                quietUntil = Clock::now() + kFlushQuiet;
            const Clock::time_point now = Clock::now();
            if (output.Written() != written) {
                written = output.Written();
                stalledUntil = now + kFlushQuiet;
            }
            if ((output.Idle() && now >= quietUntil) || (output.Blocked() && now >= stalledUntil) ||
                now >= limit)
                return;
            const WatchOutput::Event event = output.Wait(std::min<std::chrono::nanoseconds>(
                std::chrono::milliseconds(10),
                std::chrono::duration_cast<std::chrono::nanoseconds>(limit - now)));
            if (event != WatchOutput::Event::TimedOut) {
                // A second stop signal ends it at once.
                if (event != WatchOutput::Event::Stop)
                    ending = event;
                return;
            }
        }
    };
    auto stop = [&] {
        bar.reset();
        if (ending == WatchOutput::Event::Stop)
            flush();
        session.RememberFound();
        // A reader that went away (`nasscout-cli -w | head -1`) is the usual
        // way to stop listening, as for any filter: no message, status 0.
        return ending == WatchOutput::Event::Failed ? ReportLostResults(output.Error()) : 0;
    };

    // Each rescan first drops the devices that answered none of the last two
    // searches (gone without a goodbye), then searches again. A long sweep
    // keeps printing the changes it brings; the next rescan is counted from
    // its end.
    const bool rescans = o.rescanSeconds > 0;
    Clock::time_point nextRescan{};
    bool sending = true;
    session.StartRound(Clock::now());
    for (;;) {
        if (sending && !session.Sweeping()) {
            sending = false;
            nextRescan = Clock::now() + Seconds(o.rescanSeconds);
        }
        if (pump(Until(session, kWatchPoll)))
            return stop();
        session.Poll(Clock::now());
        if (rescans && !sending && Clock::now() >= nextRescan) {
            session.ExpireSilent();
            if (wsd)
                wsd->NewRound(nasscout::kSilentRounds); // its Probe is the round's search
            session.StartRound(Clock::now());
            sending = true;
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
    // A sweep long enough to wonder about shows a bar on stderr.
    std::unique_ptr<SweepProgress> bar;
    nasscout::SearchHooks hooks = nasscout::LibrarySearchHooks(CDeviceSearchInterface::GetInstance());
    hooks.progress = [&bar, &options](std::uint64_t done, std::uint64_t total) {
        if (done == 0)
            bar.reset(new SweepProgress(total, nasscout::SweepDuration(total, options.rate)));
        else if (bar)
            bar->Update(done);
        if (done == total)
            bar.reset();
    };
    hooks.warn = [](const std::string& line) { std::fprintf(stderr, "nasscout-cli: %s\n", line.c_str()); };
    SearchSession::Options session;
    session.rate = options.rate;
    session.memoryPath = options.noRemember ? std::string() : nasscout::DeviceMemory::DefaultPath();
    session.repeats = SearchSession::Repeats::Restart;
    // Reads the remembered devices while a stop signal still ends the process:
    // a file that blocks (a FIFO, a hung network share) must not outlast Ctrl+C.
    SearchSession search(CDeviceSearchInterface::GetInstance(), std::move(hooks), std::move(session));
    search.SetTargets(targets, Clock::now());
    // Before the library starts its threads, so that they inherit the mask.
    BlockStopSignals();
    // Watch mode notices a reader that went away by EPIPE, not by dying.
    if (options.watch)
        BlockBrokenPipe();
    std::unique_ptr<DnsSdWatch> publishing;
    if (options.watch && options.publish)
        publishing.reset(new DnsSdWatch(CDeviceSearchInterface::GetInstance()));
    return options.watch ? Watch(options, targets, search, bar, results)
                         : ListOnce(options, targets, search, bar, results);
}
