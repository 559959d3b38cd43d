// The library can be started once per process; tests that need the registry's
// forward callback share that start and choose where the callback goes.
#pragma once

#include "DeviceSearchInterface.h"

// Starts the library (this test's namespace of its own has loopback only) on
// the first call, and sends every forwarded record to forward from now on.
void ForwardRecordsTo(DeviceRecallFunc forward);
