#include "AddressSearch.h"

#include "SearchToAddress.h"

#include <chrono>

namespace {
// Sends per turn of the event loop at most, so the window stays responsive
// when a stall left many due at once.
constexpr int kSendsPerTurn = 64;
} // namespace

AddressSearch::AddressSearch(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AddressSearch::sendDue);
}

void AddressSearch::search(const std::vector<nasscout::AddressRange>& ranges)
{
    if (ranges.empty())
        return;
    m_pending.insert(m_pending.end(), ranges.begin(), ranges.end());
    m_passRanges.push_back(ranges.size());
    if (!m_schedule)
        m_schedule.emplace(nasscout::kDefaultSweepRate);
    if (!m_timer.isActive())
        m_timer.start(0);
}

void AddressSearch::sendDue()
{
    using Clock = nasscout::SweepSchedule::Clock;
    for (int turn = 0; !m_pending.empty(); ++turn) {
        const Clock::time_point now = Clock::now();
        const Clock::time_point due = m_schedule->NextDue(now);
        if (now < due || turn == kSendsPerTurn) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
            m_timer.start(std::max<int>(0, static_cast<int>(wait.count())));
            return;
        }
        nasscout::AddressRange& front = m_pending.front();
        SendSearchToAddress(boost::asio::ip::address_v4(front.first));
        m_schedule->Sent();
        ++m_sent;
        if (front.first == front.last) {
            m_pending.pop_front();
            if (--m_passRanges.front() == 0)
                m_passRanges.pop_front();
        } else
            ++front.first;
    }
    // The next search starts a schedule of its own.
    m_schedule.reset();
}
