/*
 * Counts the sends against a due time that moves on by kGap from the planned moment, so a late
 * Poll catches up without drifting.
 */
#include "RepeatedSearch.h"

constexpr std::chrono::milliseconds RepeatedSearch::kGap;

void RepeatedSearch::Start(Clock::time_point now)
{
    m_nSent = 0;
    m_Next = now;
    Poll(now);
}

void RepeatedSearch::Poll(Clock::time_point now)
{
    while (m_nSent < kSends && now >= m_Next) {
        m_Send();
        ++m_nSent;
        m_Next += kGap;
    }
}

RepeatedSearch::Clock::time_point RepeatedSearch::NextDue() const
{
    return m_nSent < kSends ? m_Next : Clock::time_point::max();
}
