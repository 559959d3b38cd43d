// SIGINT and SIGTERM end a run cleanly instead of killing the process.
#pragma once

#include <chrono>

// Blocks both signals in this thread and in every thread started after it
// (the library's receive threads), so only WaitForStopSignal sees them.
void BlockStopSignals();

// Waits up to timeout; true when SIGINT or SIGTERM arrived.
bool WaitForStopSignal(std::chrono::nanoseconds timeout);
