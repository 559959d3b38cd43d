// A search sent three times, about 250 ms apart: broadcast and multicast frames
// get no acknowledgement, and one lost datagram must not hide a device. The
// repeats are one search round for the registry; its merge and the workers'
// repeat rules make the extra answers harmless.
#pragma once

#include "SearchRepeats.h"

#include <chrono>
#include <functional>

class RepeatedSearch {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kSends = nasscout::kSearchSends;
    static constexpr std::chrono::milliseconds kGap = nasscout::kSearchRepeatGap;

    explicit RepeatedSearch(std::function<void()> send) : m_Send(std::move(send)) {}

    // Sends the first of the three now.
    void Start(Clock::time_point now);
    // Sends the repeats that are due by now.
    void Poll(Clock::time_point now);
    // When the next repeat is due; Clock::time_point::max() when none is left.
    Clock::time_point NextDue() const;

  private:
    std::function<void()> m_Send;
    int m_nSent = kSends;
    Clock::time_point m_Next;
};
