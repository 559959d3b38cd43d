// What the registry tells its listeners: one change of one of its lists.
#pragma once

#include "DeviceRecord.h"
#include "DeviceSource.h"

#include <functional>

enum class DeviceChangeKind { Added, Changed, Removed };

struct DeviceChange {
    DeviceChangeKind kind;
    deviceinfo record; // the entry after the change; for Removed, the entry as last stored
    bool accepted;     // true: the accepted makers' list; false: the other makers' list, or a
                       // row of the standard protocols alone
    // The sources that saw this address: a vendor row also seen over DNS-SD
    // carries both, and a change of them alone is a Changed.
    DeviceSources sources = kSourceVendor;
};

// Runs on the thread that made the change (a receive thread, or the caller of
// ClearDeviceList / ExpireSilentDevices), outside the list lock, one change at a
// time and in their order. It must return quickly and must not change the
// registry (taking a snapshot is fine).
using DeviceChangeListener = std::function<void(const DeviceChange&)>;
