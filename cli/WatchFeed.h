// Watch mode's source of lines: the registry's forward callback runs after
// every change of the list, one call at a time, so comparing the list there
// sees each change on its own, however fast they follow each other.
#pragma once

#include "WatchTracker.h"

#include <mutex>
#include <string>
#include <vector>

class WatchFeed {
  public:
    // Never destroyed: receive threads call into it until the process ends.
    static WatchFeed& Instance();

    // Forward callback for CDeviceSearchInterface::DeviceSearchDllInit; with
    // other makers configured it feeds OtherMakerList first.
    static int ForwardCallback(void* record, int port);

    // Call before the library starts.
    void Configure(bool json, bool withOtherMakers);
    // Compares the list with the last one and queues a line per change.
    void ListChanged();
    // The lines queued since the last call, oldest first.
    std::vector<std::string> TakeLines();

  private:
    WatchFeed() = default;

    std::mutex m_Mutex;
    bool m_bJson = false;
    bool m_bOtherMakers = false;
    WatchTracker m_Tracker;
    std::vector<std::string> m_Pending;
};
