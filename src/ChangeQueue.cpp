#include "ChangeQueue.h"

#include "DeviceSearchInterface.h"

ChangeQueue::ChangeQueue()
{
    // Changes arrive on receive threads; the table changes on this one.
    connect(this, &ChangeQueue::changesPending, this, &ChangeQueue::take, Qt::QueuedConnection);
}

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
            wake = m_pending.empty();
            m_pending.push_back(change);
        }
        // One wake-up for a burst; the queue carries the changes themselves.
        if (wake)
            emit changesPending(QPrivateSignal());
    });
}

void ChangeQueue::take()
{
    std::vector<DeviceChange> changes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        changes.swap(m_pending);
    }
    emit arrived(changes);
}

std::vector<RowChange> ChangeQueue::rowChanges(const std::vector<DeviceChange>& changes)
{
    std::vector<RowChange> burst;
    burst.reserve(changes.size());
    for (const DeviceChange& change : changes) {
        if (!change.accepted)
            continue;
        // A goodbye needs only the key; a record arrived: the device answers again.
        if (change.kind == DeviceChangeKind::Removed)
            burst.push_back({DeviceRowKey(change.record), std::nullopt});
        else
            burst.push_back({DeviceRowKey(change.record), MakeDeviceRow(change.record)});
    }
    return burst;
}

std::vector<RowChange> ChangeQueue::present(CDeviceSearchInterface& registry)
{
    std::vector<deviceinfo> present;
    registry.GetDeviceList(present);
    std::vector<RowChange> burst;
    burst.reserve(present.size());
    for (const deviceinfo& record : present)
        burst.push_back({DeviceRowKey(record), MakeDeviceRow(record)});
    return burst;
}
