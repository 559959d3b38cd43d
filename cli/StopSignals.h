// SIGINT, SIGTERM and SIGHUP end a run cleanly instead of killing the process.
#pragma once

#include <chrono>

// Blocks the stop signals in this thread and in every thread started after it
// (the library's receive threads), so only WaitForStopSignal and the stop
// descriptor see them. SIGHUP counts only when it was not ignored at start
// (nohup): then it stays ignored.
void BlockStopSignals();

// Waits up to timeout; true when a stop signal arrived (it is taken).
bool WaitForStopSignal(std::chrono::nanoseconds timeout);

// Readable while a stop signal is pending, for poll(); -1 before
// BlockStopSignals or when it could not be made (then only the waits see them).
int StopSignalDescriptor();

// A write to a pipe nobody reads any more fails with EPIPE in every thread
// started after this, instead of killing the process.
void BlockBrokenPipe();
