#include "WindowSearch.h"

#include "DeviceRowModel.h"
#include "DiagnosticLog.h"

#include "AddressSweep.h"
#include "DeviceSearchInterface.h"

#include <QSet>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

using Clock = nasscout::SearchSession::Clock;

// Sends per turn of the event loop at most, so the window stays responsive
// when a stall left many due at once.
constexpr std::size_t kSendsPerTurn = 64;

} // namespace

WindowSearch::WindowSearch(DeviceRowModel& rows) : m_rows(rows)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WindowSearch::poll);
    connect(
        &m_targetLookup, &TargetLookup::resolved, this,
        [this](const std::vector<nasscout::AddressRange>& ranges, const std::vector<std::string>& skipped) {
            // A name that no longer resolves is skipped this time, not forgotten.
            for (const std::string& line : skipped)
                DiagnosticLine(line);
            m_session->SetTargets(ranges, Clock::now());
            schedule();
        });
}

WindowSearch::~WindowSearch() = default;

void WindowSearch::open(CDeviceSearchInterface& registry, const std::string& memoryPath)
{
    // Once per process: a later window (tests make several) uses the library
    // as the first one started it; a second start would add workers again.
    static std::once_flag libraryStarted;
    std::call_once(libraryStarted,
                   [&registry] { registry.DeviceSearchDllInit(nullptr, false, nullptr, true); });
    nasscout::SearchHooks hooks = nasscout::LibrarySearchHooks(registry);
    hooks.warn = [](const std::string& line) { DiagnosticLine(line); };
    nasscout::SearchSession::Options options;
    options.rate = nasscout::kDefaultSweepRate;
    options.memoryPath = memoryPath;
    // A search started while another's repeats are pending adds its own.
    options.repeats = nasscout::SearchSession::Repeats::Add;
    m_session = std::make_unique<nasscout::SearchSession>(registry, std::move(hooks), std::move(options));
}

void WindowSearch::startRound(const QStringList& given)
{
    const Clock::time_point now = Clock::now();
    if (given.isEmpty()) {
        m_session->StartRound(now);
    } else {
        // Names are looked up once a round, not again for its repeats.
        m_session->StartRound(now, nasscout::SearchSession::Targets::Follow);
        m_targetLookup.start(given);
    }
    schedule();
}

void WindowSearch::searchNow(const std::vector<nasscout::AddressRange>& ranges)
{
    if (!m_session)
        return;
    m_session->SearchNow(ranges, Clock::now());
    schedule();
}

void WindowSearch::rememberFound() { m_session->RememberFound(); }

void WindowSearch::poll()
{
    m_session->Poll(Clock::now(), kSendsPerTurn);
    schedule();
}

void WindowSearch::schedule()
{
    const Clock::time_point due = m_session->NextDue();
    if (due == Clock::time_point::max()) {
        m_timer.stop();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
    m_timer.start(std::max<int>(0, static_cast<int>(wait.count())));
}

void WindowSearch::greySilent()
{
    // The two rounds before the one that starts next are complete.
    const auto steadyNow = std::chrono::steady_clock::now();
    const QDateTime now = QDateTime::currentDateTime();
    for (const SilentDevice& silent : m_session->Silent()) {
        if (!silent.accepted)
            continue;
        const QByteArray key = DeviceRowKey(silent.record);
        const int at = m_rows.indexOf(key);
        if (at < 0 || m_rows.row(at).silentSince.isValid())
            continue;
        const auto ago = std::chrono::duration_cast<std::chrono::milliseconds>(steadyNow - silent.lastSeen);
        m_rows.setSilentSince(key, now.addMSecs(-ago.count()));
    }
}

void WindowSearch::ungreyAnswered()
{
    bool anyGrey = false;
    for (const DeviceRow& row : m_rows.rows())
        anyGrey = anyGrey || row.silentSince.isValid();
    if (!anyGrey)
        return;
    QSet<QByteArray> silentNow;
    for (const SilentDevice& silent : m_session->SilentThisRound())
        if (silent.accepted)
            silentNow.insert(DeviceRowKey(silent.record));
    QList<QByteArray> answered;
    for (const DeviceRow& row : m_rows.rows())
        if (row.silentSince.isValid() && !silentNow.contains(row.key))
            answered.append(row.key);
    for (const QByteArray& key : answered)
        m_rows.setSilentSince(key, {});
}
