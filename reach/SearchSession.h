// One search as both front ends run it: the rounds, each search sent
// kSearchSends times, the sweep beyond the local link (the targets and the
// remembered devices that broadcast and multicast do not reach), which
// devices went silent, and what is remembered between runs. Driven by
// Poll(now), so it never blocks and never reads a clock of its own: the front
// end waits until NextDue() and calls Poll again. Names are resolved before
// they reach it. Not thread-safe: one thread makes every call.
#pragma once

#include "AddressSweep.h"
#include "FoundMemory.h"
#include "SearchTargets.h"
#include "SilentDevice.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

class CDeviceSearchInterface;

namespace nasscout {

// Rounds of silence after which a device counts as gone: no record at all
// came from its address in answer to the last two searches.
constexpr int kSilentRounds = 2;

// How often a watch writes what it found, at most (and once when it ends).
constexpr std::chrono::seconds kRememberEvery{2};

struct SearchHooks {
    // The search to the local links (broadcast and multicast).
    std::function<void()> search;
    // The search to one address beyond the link.
    std::function<void(uint32_t address)> send;
    // The sweep beyond the link: done of total addresses, with done 0 when a
    // sweep starts (nothing was waiting) and done == total when it has ended.
    std::function<void(uint64_t done, uint64_t total)> progress;
    // A line to tell the user (a remembered-devices file that cannot be read
    // or written); each line once in a run.
    std::function<void(const std::string& line)> warn;
};

// Hooks that send through the library; progress and warn are left to the caller.
SearchHooks LibrarySearchHooks(CDeviceSearchInterface& registry);

class SearchSession {
  public:
    using Clock = std::chrono::steady_clock;

    // What a round does to the repeats of the one before that are still due.
    enum class Repeats {
        Restart, // dropped: the new round's sends follow its own first one
        Add,     // kept: the new round's repeats are added to them, in their rhythm
    };
    // Where a round's sweep gets its targets.
    enum class Targets {
        Known,  // those set so far
        Follow, // the next SetTargets: the front end is resolving them now
    };

    struct Options {
        int rate = kDefaultSweepRate; // of the sweep, datagrams per second
        std::string memoryPath;       // the remembered devices; empty: none read or written
        Repeats repeats = Repeats::Restart;
    };

    // Reads the remembered devices (a damaged file is set aside, said through warn).
    SearchSession(CDeviceSearchInterface& registry, SearchHooks hooks, Options options);

    // Starts a round now: the registry's round, the local search (again
    // kSearchSends - 1 times, kSearchRepeatGap apart) and, kSearchSends
    // times, the sweep of the targets and the far remembered devices. While a
    // whole round's passes still wait to be sent, a new round adds no more.
    void StartRound(Clock::time_point now, Targets targets = Targets::Known);
    // The targets of the rounds from now on, already resolved. A round
    // waiting for them (Targets::Follow) starts its sweep now.
    void SetTargets(std::vector<AddressRange> targets, Clock::time_point now);
    // One pass to these addresses, now or behind the passes waiting: an
    // address the user has just given.
    void SearchNow(const std::vector<AddressRange>& ranges, Clock::time_point now);

    // Sends what is due by now, to at most maxSends addresses of the sweep
    // (the rest are due at once).
    void Poll(Clock::time_point now, std::size_t maxSends = std::numeric_limits<std::size_t>::max());
    // When Poll next has something to send; Clock::time_point::max() when nothing waits.
    Clock::time_point NextDue() const;
    // The sweep still has addresses to send, or waits for its targets.
    bool Sweeping() const { return !m_passes.empty() || m_awaitingTargets; }
    // Passes queued and not wholly sent.
    std::size_t PassesWaiting() const { return m_passes.size(); }
    // Addresses of the sweep sent in this session.
    uint64_t Sent() const { return m_sent; }
    // When the last search went out, local or to an address; Clock::time_point{} before the first.
    Clock::time_point LastSend() const { return m_lastSend; }

    // The devices silent for kSilentRounds rounds, with when each last answered.
    std::vector<SilentDevice> Silent() const;
    // The devices that have not answered in the round going on.
    std::vector<SilentDevice> SilentThisRound() const;
    // Removes the devices silent for kSilentRounds rounds (the registry says Removed).
    std::size_t ExpireSilent();

    // The remembered devices read at the start, most recently seen first.
    const std::vector<std::string>& Remembered() const { return m_remembered; }
    // Adds the registry's devices that answered a search to the remembered ones.
    void RememberFound();
    // The same, when changes (a count of the changes seen) moved since the last
    // write, at most every kRememberEvery from the first call.
    void RememberChanged(uint64_t changes, Clock::time_point now);

  private:
    struct Pass {
        std::deque<AddressRange> ranges;
    };

    void QueueRoundPasses(Clock::time_point now);
    void QueuePass(const std::vector<AddressRange>& ranges, Clock::time_point now);
    void PollLocal(Clock::time_point now);
    void PollSweep(Clock::time_point now, std::size_t maxSends);
    void Warn(const std::string& line) const;

    CDeviceSearchInterface& m_registry;
    SearchHooks m_hooks;
    Options m_options;
    FoundMemory m_memory;
    std::vector<std::string> m_remembered;
    std::vector<AddressRange> m_targets;
    bool m_awaitingTargets = false;

    // The local search's repeats.
    int m_repeatsLeft = 0;
    Clock::time_point m_nextRepeat{};

    // The sweep: passes in order, each sent on a schedule of its own. A pass
    // starts kSearchRepeatGap after the one before started, and never sooner
    // than the rate allows after that one's last send.
    std::deque<Pass> m_passes;
    std::optional<SweepSchedule> m_schedule; // of the pass being sent
    Clock::time_point m_passStart{};
    Clock::time_point m_nextPass{}; // when the next pass may start
    Clock::time_point m_nextSend{}; // of the pass being sent
    uint64_t m_sweepDone = 0;
    uint64_t m_sweepTotal = 0;
    uint64_t m_sent = 0;
    Clock::time_point m_lastSend{};

    bool m_rememberStarted = false;
    uint64_t m_rememberedChanges = 0;
    Clock::time_point m_nextRemember{};
};

} // namespace nasscout
