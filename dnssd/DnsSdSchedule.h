// When the publisher announces a device, given when it was listed: only once
// it has been listed for a while (a device that flaps in and out of the list
// never reaches the LAN), and never more than a few group changes a second
// (a flood of changes stays a trickle of mDNS packets). Time comes from the
// caller, so that the rules can be followed without waiting.
#pragma once

#include "DnsSdRecord.h"

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

class DnsSdSchedule {
  public:
    using Clock = std::chrono::steady_clock;
    using Time = Clock::time_point;

    struct Limits {
        Clock::duration hold = std::chrono::seconds(3); // listed this long before it is announced
        int changesPerSecond = 10;                      // announcements, updates and withdrawals together
    };

    struct Change {
        bool withdraw = false; // else announce (or announce anew) the device
        DnsSdRecord device;    // withdraw: only the address counts
    };

    DnsSdSchedule() = default;
    explicit DnsSdSchedule(Limits limits) : m_limits(limits) {}

    // The device is listed (or changed) as of now.
    void Put(const DnsSdRecord& device, Time now);
    // The device left the list now.
    void Remove(const std::string& address, Time now);

    // The changes due by now, oldest first, as many as the rate allows; the
    // caller applies each one.
    std::vector<Change> Poll(Time now);
    // When Poll has something next; none while nothing waits.
    std::optional<Time> NextDue(Time now) const;

    // What is announced now, by address.
    const std::map<std::string, DnsSdRecord>& Announced() const { return m_announced; }

  private:
    struct Listed {
        DnsSdRecord device;
        Time since;   // listed without a break since
        Time changed; // last Put
    };
    // When the entry's change becomes due; none: nothing to do for it.
    std::optional<Time> DueAt(const std::string& address) const;
    bool RateAllows(Time now);

    Limits m_limits;
    std::map<std::string, Listed> m_listed;
    std::map<std::string, DnsSdRecord> m_announced;
    std::map<std::string, Time> m_left; // announced, no longer listed: since when
    std::deque<Time> m_recent;          // the changes made in the last second
};
