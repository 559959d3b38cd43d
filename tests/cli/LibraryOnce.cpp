/*
 * Starts the library a single time with Dispatch as its callback, which passes each record to the
 * target stored last, or returns 0 without one.
 */
#include "LibraryOnce.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<DeviceRecallFunc> g_Forward{nullptr};

int Dispatch(void* record, int port)
{
    // Loaded once, so that the null check and the call use the same pointer even if the target
    // changes in between.
    DeviceRecallFunc forward = g_Forward.load();
    return forward != nullptr ? forward(record, port) : 0;
}

} // namespace

void ForwardRecordsTo(DeviceRecallFunc forward)
{
    g_Forward = forward;
    static std::once_flag started;
    std::call_once(started, [] {
        CDeviceSearchInterface::GetInstance().DeviceSearchDllInit(&Dispatch, false, nullptr, false);
    });
}
