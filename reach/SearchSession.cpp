/*
 * Runs a search as a state machine on the caller's clock: StartRound, SetTargets and SearchNow add
 * work, Poll sends what is due, and NextDue says when to call again. Two streams run side by side,
 * each with its own due time: the repeats of the local search and a queue of passes over single
 * addresses. A round's targets go through UnicastPlan, become passes in QueuePass and leave one
 * address at a time in PollSweep.
 */
#include "SearchSession.h"

#include "DeviceSearchInterface.h"
#include "SearchRepeats.h"
#include "SearchToAddress.h"
#include "UnicastPlan.h"

#include <algorithm>
#include <ctime>

namespace nasscout {
namespace {

// Wall time, since the remembered devices outlive the run and steady clock values mean nothing in
// the next one.
int64_t WallNow() { return static_cast<int64_t>(std::time(nullptr)); }

} // namespace

SearchHooks LibrarySearchHooks(CDeviceSearchInterface& registry)
{
    SearchHooks hooks;
    // Holds a reference, so the registry must outlive the hooks and the session they are moved
    // into.
    hooks.search = [&registry] { registry.SendSearchDeviceCommand(nullptr); };
    hooks.send = [](uint32_t address) { SendSearchToAddress(boost::asio::ip::address_v4(address)); };
    return hooks;
}

// m_memory reads its path from m_options, as options is already moved from; m_options must stay
// declared before it.
SearchSession::SearchSession(CDeviceSearchInterface& registry, SearchHooks hooks, Options options)
    : m_registry(registry), m_hooks(std::move(hooks)), m_options(std::move(options)),
      m_memory(registry, m_options.memoryPath)
{
    std::string warning;
    for (const RememberedDevice& device : m_memory.Load(WallNow(), warning))
        m_remembered.push_back(device.address);
    Warn(warning);
}

void SearchSession::Warn(const std::string& line) const
{
    if (!line.empty() && m_hooks.warn)
        m_hooks.warn(line);
}

void SearchSession::StartRound(Clock::time_point now, Targets targets)
{
    m_registry.BeginSearchRound();
    // One datagram per worker, and Wi-Fi drops some: the registry merges the
    // answers to the repeats.
    if (m_hooks.search)
        m_hooks.search();
    m_lastSend = now;
    if (m_options.repeats == Repeats::Add && m_repeatsLeft > 0) {
        // Only the count grows and m_nextRepeat stays: with one repeat still due, three now follow
        // at the old rhythm.
        m_repeatsLeft += kSearchSends - 1;
    } else {
        m_repeatsLeft = kSearchSends - 1;
        m_nextRepeat = now + kSearchRepeatGap;
    }
    // A round with known targets also ends an earlier round's wait; a later SetTargets then only
    // stores its list.
    m_awaitingTargets = targets == Targets::Follow;
    if (!m_awaitingTargets)
        QueueRoundPasses(now);
    Poll(now);
}

void SearchSession::SetTargets(std::vector<AddressRange> targets, Clock::time_point now)
{
    m_targets = std::move(targets);
    if (!m_awaitingTargets)
        return;
    m_awaitingTargets = false;
    QueueRoundPasses(now);
    Poll(now);
}

void SearchSession::SearchNow(const std::vector<AddressRange>& ranges, Clock::time_point now)
{
    if (ranges.empty())
        return;
    const bool starts = m_passes.empty();
    QueuePass(ranges, now);
    if (starts && m_hooks.progress)
        m_hooks.progress(0, m_sweepTotal);
    Poll(now);
}

void SearchSession::QueueRoundPasses(Clock::time_point now)
{
    // Local links get the broadcast and the group search already.
    const std::vector<AddressRange> plan = UnicastPlan(m_targets, m_remembered);
    if (plan.empty())
        return;
    // A wide range can take longer than the time between rounds: while a
    // whole round's passes still wait, more would only pile up.
    const bool starts = m_passes.empty();
    // Tops up to three passes instead of adding three: with two still waiting, one is added.
    while (m_passes.size() < static_cast<std::size_t>(kSearchSends))
        QueuePass(plan, now);
    if (starts && m_hooks.progress)
        m_hooks.progress(0, m_sweepTotal);
}

void SearchSession::QueuePass(const std::vector<AddressRange>& ranges, Clock::time_point now)
{
    // An idle queue starts a new sweep counted from zero; otherwise the total grows during the
    // sweep. Taking the later time keeps the gap owed after the last pass. ranges must not be
    // empty: PollSweep takes a pass's front range unchecked.
    if (m_passes.empty()) {
        m_nextPass = std::max(m_nextPass, now);
        m_sweepDone = 0;
        m_sweepTotal = 0;
    }
    m_passes.push_back(Pass{std::deque<AddressRange>(ranges.begin(), ranges.end())});
    m_sweepTotal += CountAddresses(ranges);
}

void SearchSession::Poll(Clock::time_point now, std::size_t maxSends)
{
    PollLocal(now);
    PollSweep(now, maxSends);
}

void SearchSession::PollLocal(Clock::time_point now)
{
    while (m_repeatsLeft > 0 && now >= m_nextRepeat) {
        if (m_hooks.search)
            m_hooks.search();
        m_lastSend = now;
        --m_repeatsLeft;
        // Steps from the due time, not from now, so the rhythm does not drift: a first Poll 600 ms
        // after the start sends both repeats.
        m_nextRepeat += kSearchRepeatGap;
    }
}

void SearchSession::PollSweep(Clock::time_point now, std::size_t maxSends)
{
    std::size_t sends = 0;
    while (!m_passes.empty()) {
        if (!m_schedule) {
            if (now < m_nextPass)
                return;
            m_passStart = now;
            m_schedule.emplace(m_options.rate, now);
        }
        // Stored before either return below, because NextDue reports it while a pass is under way.
        m_nextSend = m_schedule->NextDue(now);
        if (now < m_nextSend || sends == maxSends)
            return;
        Pass& pass = m_passes.front();
        AddressRange& range = pass.ranges.front();
        if (m_hooks.send)
            m_hooks.send(range.first);
        m_schedule->Sent();
        m_lastSend = now;
        ++sends;
        ++m_sent;
        ++m_sweepDone;
        if (range.first == range.last)
            pass.ranges.pop_front();
        else
            ++range.first;
        if (pass.ranges.empty()) {
            m_passes.pop_front();
            // At 500 datagrams a second addresses are 4 ms apart: after a pass of one address the
            // next may start 250 ms after it did, after 1000 sent on time about 4 s.
            m_schedule.reset();
            // Sent kSearchSends times like the local search: the next pass
            // starts the repeats' gap after this one did, and never sooner
            // than the rate allows after its last send, so the ceiling holds
            // across passes.
            m_nextPass = std::max(m_passStart + kSearchRepeatGap, now + SweepDuration(2, m_options.rate));
        }
        if (m_hooks.progress)
            m_hooks.progress(m_sweepDone, m_sweepTotal);
    }
}

SearchSession::Clock::time_point SearchSession::NextDue() const
{
    Clock::time_point due = m_repeatsLeft > 0 ? m_nextRepeat : Clock::time_point::max();
    if (!m_passes.empty())
        due = std::min(due, m_schedule ? m_nextSend : m_nextPass);
    return due;
}

std::vector<SilentDevice> SearchSession::Silent() const { return m_registry.SilentDevices(kSilentRounds); }

std::vector<SilentDevice> SearchSession::SilentThisRound() const { return m_registry.SilentDevices(1); }

std::size_t SearchSession::ExpireSilent() { return m_registry.ExpireSilentDevices(kSilentRounds); }

void SearchSession::RememberFound()
{
    std::string warning;
    m_memory.RememberFound(WallNow(), warning);
    Warn(warning);
}

void SearchSession::RememberChanged(uint64_t changes, Clock::time_point now)
{
    // The first call only starts the interval: changes it reports are written by a call 2 s later
    // or more.
    if (!m_rememberStarted) {
        m_rememberStarted = true;
        m_nextRemember = now + kRememberEvery;
    }
    if (changes == m_rememberedChanges || now < m_nextRemember)
        return;
    RememberFound();
    m_rememberedChanges = changes;
    m_nextRemember = now + kRememberEvery;
}

} // namespace nasscout
