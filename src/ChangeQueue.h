// The registry's changes on their way to the window: the listener queues
// them on the registry's threads, and the window's thread takes each burst
// that arrived between two turns of its event loop, in order. Under a
// steady stream the bursts are at least kBurstGapMs apart: each burst costs
// the sorted table a re-sort and the view a new layout, however few rows it
// holds. The first change after a quiet spell is taken at once.
#pragma once

#include "DeviceRowModel.h"

#include "DeviceChange.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <mutex>
#include <vector>

class CDeviceSearchInterface;

class ChangeQueue : public QObject {
    Q_OBJECT

  public:
    static constexpr int kBurstGapMs = 100;

    ChangeQueue();
    // After this no listener of ours runs; changes already queued are dropped.
    ~ChangeQueue() override;

    // Listens from now on; once.
    void listen(CDeviceSearchInterface& registry);

    // The accepted changes, in their order, as one burst for the rows; all:
    // every change (other makers, standard protocols), each row saying how
    // it was found.
    static std::vector<RowChange> rowChanges(const std::vector<DeviceChange>& changes, bool all = false);
    // Whatever the registry holds, as a burst of rows; all: as above.
    static std::vector<RowChange> present(CDeviceSearchInterface& registry, bool all = false);

  signals:
    // On this object's thread: the changes that waited, in their order.
    void arrived(const std::vector<DeviceChange>& changes);
    // From the registry's threads: changes wait in the queue.
    void changesPending(QPrivateSignal);

  private:
    // A burst waits: now, or once kBurstGapMs have passed since the last.
    void schedule();
    void take();

    CDeviceSearchInterface* m_registry = nullptr;
    int m_listener = 0;
    // Filled by the listener on the registry's threads, emptied on ours.
    std::mutex m_mutex;
    std::vector<DeviceChange> m_pending;
    QElapsedTimer m_sinceTake;
    QTimer m_later;
};
