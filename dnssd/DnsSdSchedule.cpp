/*
 * Decides when a device's announcement, update or withdrawal goes out. Put and Remove only note
 * what is wanted and since when; Poll compares that with m_announced and brings it in line, as far
 * as the rate allows. What the rate holds back stays due, because its entries are left untouched.
 * Nothing here locks, so callers must serialise the calls, as the publisher does with its mutex.
 */
#include "DnsSdSchedule.h"

#include <algorithm>
#include <utility>

void DnsSdSchedule::Put(const DnsSdRecord& device, Time now)
{
    auto it = m_listed.find(device.address);
    if (it == m_listed.end()) {
        m_listed[device.address] = Listed{device, now, now};
    } else {
        it->second.device = device;
        // since stays as it was, so a change during the hold does not start the hold again.
        it->second.changed = now;
    }
    // Back before its withdrawal went out: it simply stays.
    m_left.erase(device.address);
}

void DnsSdSchedule::Remove(const std::string& address, Time now)
{
    m_listed.erase(address);
    // A device removed during its hold was never announced and needs no withdrawal; a repeated
    // Remove keeps the first time.
    if (m_announced.count(address) && !m_left.count(address))
        m_left[address] = now;
}

std::optional<DnsSdSchedule::Time> DnsSdSchedule::DueAt(const std::string& address) const
{
    auto left = m_left.find(address);
    if (left != m_left.end())
        return left->second;
    auto listed = m_listed.find(address);
    if (listed == m_listed.end())
        return std::nullopt;
    auto announced = m_announced.find(address);
    if (announced == m_announced.end())
        return listed->second.since + m_limits.hold;
    // A device changed and changed back before Poll equals what is announced, so nothing is due.
    if (announced->second != listed->second.device)
        return listed->second.changed;
    return std::nullopt;
}

bool DnsSdSchedule::RateAllows(Time now)
{
    while (!m_recent.empty() && now - m_recent.front() >= std::chrono::seconds(1))
        m_recent.pop_front();
    return static_cast<int>(m_recent.size()) < m_limits.changesPerSecond;
}

std::vector<DnsSdSchedule::Change> DnsSdSchedule::Poll(Time now)
{
    // Gathered before anything is applied, because applying a withdrawal erases from m_left.
    std::vector<std::pair<Time, std::string>> due;
    for (const auto& entry : m_listed)
        if (auto at = DueAt(entry.first); at && *at <= now)
            due.emplace_back(*at, entry.first);
    for (const auto& entry : m_left)
        if (entry.second <= now)
            due.emplace_back(entry.second, entry.first);
    std::sort(due.begin(), due.end());

    std::vector<Change> changes;
    for (const auto& d : due) {
        if (!RateAllows(now))
            break;
        m_recent.push_back(now);
        Change change;
        auto listed = m_listed.find(d.second);
        if (listed == m_listed.end()) {
            change.withdraw = true;
            change.device.address = d.second;
            m_announced.erase(d.second);
            m_left.erase(d.second);
        } else {
            change.device = listed->second.device;
            m_announced[d.second] = change.device;
        }
        changes.push_back(std::move(change));
    }
    return changes;
}

std::optional<DnsSdSchedule::Time> DnsSdSchedule::NextDue(Time now) const
{
    std::optional<Time> next;
    auto earlier = [&](Time at) {
        if (!next || at < *next)
            next = at;
    };
    for (const auto& entry : m_listed)
        if (auto at = DueAt(entry.first))
            earlier(*at);
    for (const auto& entry : m_left)
        earlier(entry.second);
    if (!next)
        return next;
    // Due already, but the last second's changes used the rate up.
    std::deque<Time> recent = m_recent;
    // Trims a copy, since this method is const.
    while (!recent.empty() && now - recent.front() >= std::chrono::seconds(1))
        recent.pop_front();
    // With ten changes made at 5.0 s and an eleventh due at 5.2 s, the answer is 6.0 s. A time
    // already past would make the caller's timer fire over and over while Poll lets nothing out.
    if (*next <= now && static_cast<int>(recent.size()) >= m_limits.changesPerSecond)
        next = recent.front() + std::chrono::seconds(1);
    return next;
}
