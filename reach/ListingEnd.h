// When a one-shot listing has heard all it can expect. A device that answers
// at all answers a search within the search's MX, so after the MX of the last
// search nothing more is coming; when every remembered device of the local
// links (the ones the local search must reach) and one device of each target
// has answered sooner, nothing is missing either, and the listing ends a
// little after the last device came. A new device that waits longer than the
// remembered ones is the price: -t listens as long as asked. A source that
// knows when it has said all it has for now (DNS-SD's daemon does) is
// awaited: the early end waits for its report, and the MX end stays the
// bound when none comes. Pure: it is told the facts and the times, and reads
// no clock.
#pragma once

#include "DeviceSource.h"
#include "SearchTargets.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace nasscout {

// The MX of the searches: how long a device may wait before it answers.
constexpr std::chrono::seconds kSearchMx{3};
// Slack after the MX of the last search, for the answer's way and its handling.
constexpr std::chrono::milliseconds kAfterMx{500};
// After the last record that added a device, once nothing is missing: the
// answers to the repeated searches come meanwhile.
constexpr std::chrono::milliseconds kAfterLastAdded{300};
// An early end never comes sooner after the first search.
constexpr std::chrono::seconds kShortestListing{1};

class ListingEnd {
  public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        // -t: listen exactly this long once the sweep has sent its last; none:
        // the rule above.
        std::optional<Clock::duration> listen;
        // -n: end once this many rows are listed; 0: no such end.
        std::size_t rows = 0;
        // The vendor protocols are listed: their expected devices decide an
        // early end too. Without them the awaited sources alone do, and the
        // listing ends as soon as the last has reported.
        bool vendor = true;
    };

    explicit ListingEnd(Options options) : m_options(options) {}

    // What should answer: the remembered devices on a local link, and the
    // targets, each of which one answer satisfies.
    void Expect(std::vector<uint32_t> devices, std::vector<AddressRange> targets);
    // The first search went out.
    void Started(Clock::time_point at);
    // The last send so far (a local search or an address of the sweep), and
    // whether a send is still due.
    void Sent(Clock::time_point last, bool more);
    // The sweep has sent its last address (at the start when there is none).
    void Swept(Clock::time_point at);
    // A record added a device at this address.
    void Added(uint32_t address, Clock::time_point at);
    // A source whose report an early end waits for.
    void Await(DeviceSources source);
    // The source has listed all it has for now (or knows it has nothing).
    void Reported(DeviceSources source, Clock::time_point at);
    // The source will have reported by then (WS-Discovery: its Probe's match
    // window and the lookups its answers started): the end after the MX of
    // the last search waits for it until then, not longer.
    void ReportsBy(DeviceSources source, Clock::time_point by);
    // The rows the listing would show now.
    void Listed(std::size_t rows) { m_rows = rows; }

    // Nothing that can still come is missing: every expected device has
    // answered, one of each target has, and every awaited source reported.
    bool Complete() const;
    // When the listing ends unless more facts come: Clock::time_point::max()
    // while that is not known yet, Clock::time_point::min() at once.
    Clock::time_point Deadline() const;
    bool Done(Clock::time_point now) const { return now >= Deadline(); }

  private:
    Options m_options;
    std::vector<uint32_t> m_devices;
    std::vector<AddressRange> m_targets;
    std::set<uint32_t> m_answered;
    DeviceSources m_awaited = 0;
    DeviceSources m_reported = 0;
    std::map<DeviceSources, Clock::time_point> m_reportsBy;
    std::optional<Clock::time_point> m_first, m_swept, m_lastAdded, m_lastReported;
    Clock::time_point m_lastSent{};
    bool m_moreDue = true;
    std::size_t m_rows = 0;
};

} // namespace nasscout
