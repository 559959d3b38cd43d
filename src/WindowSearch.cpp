/*
 * Hands the window's search requests to the search thread as small functions to run on its
 * session, and greys or restores table rows by what the registry says of silent devices. The
 * functions capture by value because they run later, on another thread. open comes first: without
 * a thread the requests do nothing, and without a registry the rows are left alone. A round with
 * addresses takes two posts, the second once the lookup has reported.
 */
#include "WindowSearch.h"

#include "DeviceRowModel.h"
#include "DiagnosticLog.h"
#include "SearchThread.h"

#include "DeviceSearchInterface.h"
#include "SearchSession.h"

#include <QSet>

#include <utility>

namespace {

using Session = nasscout::SearchSession;
using Clock = Session::Clock;

} // namespace

WindowSearch::WindowSearch(DeviceRowModel& rows) : m_rows(rows)
{
    // The second half of a round with addresses: the ranges found reach the session here, after
    // startRound has posted the round itself.
    connect(
        &m_targetLookup, &TargetLookup::resolved, this,
        [this](const std::vector<nasscout::AddressRange>& ranges, const std::vector<std::string>& skipped) {
            // A name that no longer resolves is skipped this time, not forgotten.
            for (const std::string& line : skipped)
                DiagnosticLine(line);
            if (m_thread)
                m_thread->post(
                    [ranges](Session& session, Clock::time_point now) { session.SetTargets(ranges, now); });
        });
}

WindowSearch::~WindowSearch() { stop(); }

void WindowSearch::open(CDeviceSearchInterface& registry, const std::string& memoryPath)
{
    // Only the pointer is kept, so the registry has to outlive its use here.
    m_registry = &registry;
    m_thread = std::make_unique<SearchThread>(registry, memoryPath);
}

void WindowSearch::startRound(const QStringList& given)
{
    if (!m_thread)
        return;
    if (given.isEmpty()) {
        m_thread->post([](Session& session, Clock::time_point now) { session.StartRound(now); });
        return;
    }
    // Names are looked up once a round, not again for its repeats.
    m_thread->post(
        [](Session& session, Clock::time_point now) { session.StartRound(now, Session::Targets::Follow); });
    // Started after the post above, so the round is posted before the SetTargets that the lookup
    // leads to.
    m_targetLookup.start(given);
}

void WindowSearch::searchNow(const std::vector<nasscout::AddressRange>& ranges)
{
    if (!m_thread)
        return;
    m_thread->post([ranges](Session& session, Clock::time_point now) { session.SearchNow(ranges, now); });
}

void WindowSearch::rememberFound()
{
    if (m_thread)
        m_thread->post([](Session& session, Clock::time_point) { session.RememberFound(); });
}

// A search that was never opened counts as stopped, and in settled as done.
bool WindowSearch::stop() { return !m_thread || m_thread->stop(); }

uint64_t WindowSearch::sent() const { return m_thread ? m_thread->sent() : 0; }

std::size_t WindowSearch::passesWaiting() const { return m_thread ? m_thread->passesWaiting() : 0; }

bool WindowSearch::settled() const { return !m_thread || m_thread->settled(); }

void WindowSearch::greySilent()
{
    if (m_registry == nullptr)
        return;
    // The two rounds before the one that starts next are complete.
    const auto steadyNow = std::chrono::steady_clock::now();
    // The registry's times are on the steady clock, the rows' on the wall clock, so only the age
    // is carried over. Last seen 90 seconds ago at 12:00:00 gives 11:58:30.
    const QDateTime now = QDateTime::currentDateTime();
    for (const SilentDevice& silent : m_registry->SilentDevices(nasscout::kSilentRounds)) {
        if (!silent.accepted)
            continue;
        const QByteArray key = DeviceRowKey(silent.record);
        const int at = m_rows.indexOf(key);
        // A row already grey keeps the time it has; a device without a row is passed over.
        if (at < 0 || m_rows.row(at).silentSince.isValid())
            continue;
        const auto ago = std::chrono::duration_cast<std::chrono::milliseconds>(steadyNow - silent.lastSeen);
        m_rows.setSilentSince(key, now.addMSecs(-ago.count()));
    }
}

void WindowSearch::ungreyAnswered()
{
    if (m_registry == nullptr)
        return;
    // Without a grey row there is nothing to restore, and the registry need not be asked.
    bool anyGrey = false;
    for (const DeviceRow& row : m_rows.rows())
        anyGrey = anyGrey || row.silentSince.isValid();
    if (!anyGrey)
        return;
    // One silent round is enough to stay grey here, while greying takes kSilentRounds.
    QSet<QByteArray> silentNow;
    for (const SilentDevice& silent : m_registry->SilentDevices(1))
        if (silent.accepted)
            silentNow.insert(DeviceRowKey(silent.record));
    // Keys are gathered first, so that no row is changed while the rows are being walked.
    QList<QByteArray> answered;
    for (const DeviceRow& row : m_rows.rows())
        if (row.silentSince.isValid() && !silentNow.contains(row.key))
            answered.append(row.key);
    // An empty date is invalid, and that is what marks a row as not grey.
    for (const QByteArray& key : answered)
        m_rows.setSilentSince(key, {});
}
