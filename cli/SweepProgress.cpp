/*
 * Decides once, at construction, whether a bar is shown; without one, Update and the destructor
 * write nothing. Each drawing returns to the line start, clears the line and writes over it, so
 * the bar stays on one line.
 */
#include "SweepProgress.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
const std::chrono::seconds kWorthABar(2);
const std::chrono::milliseconds kRedrawEvery(100);
const int kBarWidth = 30;
} // namespace

namespace {

// A terminal that cannot move the cursor back gets no bar: its lines would pile up.
bool DrawsBar()
{
    if (isatty(STDERR_FILENO) != 1)
        return false;
    const char* term = std::getenv("TERM");
    return term == nullptr || std::strcmp(term, "dumb") != 0;
}

} // namespace

// A total of 0 shows no bar, which also keeps Update from dividing by zero.
SweepProgress::SweepProgress(uint64_t total, std::chrono::nanoseconds expected)
    : m_total(total), m_bShown(total > 0 && expected > kWorthABar && DrawsBar())
{
}

SweepProgress::~SweepProgress()
{
    if (m_bShown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

void SweepProgress::Update(uint64_t done)
{
    if (!m_bShown)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The last update, with done equal to m_total, skips the 100 ms limit so that the full bar is
    // drawn.
    if (done < m_total && now - m_lastDrawn < kRedrawEvery)
        return;
    m_lastDrawn = now;
    // 45 of 90 addresses give 15 signs and 15 dashes; done must not exceed m_total.
    const int filled = static_cast<int>(done * kBarWidth / m_total);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '-');
    std::fprintf(stderr, "\r\033[Ksearching addresses [%s] %3d%% %llu/%llu", bar.c_str(),
                 static_cast<int>(done * 100 / m_total), static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(m_total));
    std::fflush(stderr);
}
