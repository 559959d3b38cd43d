// A progress bar on stderr for a sweep long enough to wonder about.
#pragma once

#include <chrono>
#include <cstdint>

class SweepProgress {
  public:
    // Shown only when stderr is a terminal (not TERM=dumb) and the sweep takes
    // over 2 s.
    SweepProgress(uint64_t total, std::chrono::nanoseconds expected);
    ~SweepProgress(); // clears the bar's line
    SweepProgress(const SweepProgress&) = delete;
    SweepProgress& operator=(const SweepProgress&) = delete;

    void Update(uint64_t done);

  private:
    uint64_t m_total;
    bool m_bShown;
    std::chrono::steady_clock::time_point m_lastDrawn{};
};
