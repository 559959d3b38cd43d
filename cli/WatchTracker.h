// Watch mode: the changes between two snapshots of the list.
#pragma once

#include "ListedDevice.h"

#include <vector>

struct WatchEvent {
    enum Kind { Added, Changed, Removed };
    Kind kind;
    ListedDevice device; // for Removed: the last record seen
};

class WatchTracker {
  public:
    // A device is known by its IP address (unique within the registry's list)
    // and by whether it is the registry's or another maker's. A change is a
    // change of any text field; the message type and ttl flip with every
    // answer and notice, so they are not one. Removals come first, then
    // additions and changes in list order.
    std::vector<WatchEvent> Update(const DeviceListing& now);

  private:
    DeviceListing m_Previous;
};
