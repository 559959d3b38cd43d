/*
 * Carries registry changes from the receive threads to this object's thread and turns them into
 * table rows. The listener appends under the mutex and signals; schedule then either takes the
 * batch or starts a timer, and take hands it on through arrived. The static functions build the
 * rows, either from such a batch or from the registry's present contents.
 */
#include "ChangeQueue.h"

#include "DeviceSearchInterface.h"

#include <QStringList>

#include <string>

ChangeQueue::ChangeQueue()
{
    // Changes arrive on receive threads; the table changes on this one.
    connect(this, &ChangeQueue::changesPending, this, &ChangeQueue::schedule, Qt::QueuedConnection);
    m_later.setSingleShot(true);
    connect(&m_later, &QTimer::timeout, this, &ChangeQueue::take);
}

// The listener captures this object, so it must be removed before the mutex and the queue are
// destroyed. The registry therefore has to outlive this object once listen was called.
ChangeQueue::~ChangeQueue()
{
    if (m_listener != 0)
        m_registry->RemoveChangeListener(m_listener);
}

void ChangeQueue::listen(CDeviceSearchInterface& registry)
{
    m_registry = &registry;
    // Runs on receive threads (and ours, for Clear): it only queues.
    m_listener = registry.AddChangeListener([this](const DeviceChange& change) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Only the change that finds the queue empty wakes the other thread. Three changes
            // before the next take give one signal, and the two later ones travel with the first.
            wake = m_pending.empty();
            m_pending.push_back(change);
        }
        // One wake-up for a burst; the queue carries the changes themselves.
        if (wake)
            emit changesPending(QPrivateSignal());
    });
}

void ChangeQueue::schedule()
{
    // The running timer will take whatever has been queued by then, so a second start would only
    // delay it.
    if (m_later.isActive())
        return;
    // If the last take was 30 ms ago, the timer waits the remaining 70 ms; before the first take
    // the gap counts as already passed.
    const qint64 since = m_sinceTake.isValid() ? m_sinceTake.elapsed() : kBurstGapMs;
    if (since >= kBurstGapMs)
        take();
    else
        m_later.start(int(kBurstGapMs - since));
}

void ChangeQueue::take()
{
    m_sinceTake.restart();
    std::vector<DeviceChange> changes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Swapping keeps the lock short and leaves the queue empty, which lets the next change
        // signal again. The slots of arrived run after the lock is released.
        changes.swap(m_pending);
    }
    emit arrived(changes);
}

namespace {

DeviceRow FoundRow(const deviceinfo& record, DeviceSources sources)
{
    DeviceRow row = MakeDeviceRow(record);
    QStringList names;
    for (const std::string& name : DeviceSourceNames(sources))
        names.append(QString::fromStdString(name));
    row.foundBy = names.join(QStringLiteral(", "));
    return row;
}

} // namespace

std::vector<RowChange> ChangeQueue::rowChanges(const std::vector<DeviceChange>& changes, bool all)
{
    std::vector<RowChange> burst;
    burst.reserve(changes.size());
    for (const DeviceChange& change : changes) {
        // Without all, this drops removals that were not accepted as well as records.
        if (!change.accepted && !all)
            continue;
        // A goodbye needs only the key; a record arrived: the device answers again.
        if (change.kind == DeviceChangeKind::Removed)
            burst.push_back({DeviceRowKey(change.record), std::nullopt});
        else if (all)
            burst.push_back({DeviceRowKey(change.record), FoundRow(change.record, change.sources)});
        else
            burst.push_back({DeviceRowKey(change.record), MakeDeviceRow(change.record)});
    }
    return burst;
}

// Gives the same form as rowChanges but without removals, since it describes only what is there
// now.
std::vector<RowChange> ChangeQueue::present(CDeviceSearchInterface& registry, bool all)
{
    if (all) {
        std::vector<RegistryRow> rows;
        registry.GetRows(rows);
        std::vector<RowChange> burst;
        burst.reserve(rows.size());
        for (const RegistryRow& row : rows)
            burst.push_back({DeviceRowKey(row.record), FoundRow(row.record, row.sources)});
        return burst;
    }
    std::vector<deviceinfo> present;
    registry.GetDeviceList(present);
    std::vector<RowChange> burst;
    burst.reserve(present.size());
    for (const deviceinfo& record : present)
        burst.push_back({DeviceRowKey(record), MakeDeviceRow(record)});
    return burst;
}
