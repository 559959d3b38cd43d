// The search log: a dated text file, each ordinary line echoed on standard output.
// Silent unless configured with the switch on and a prefix. The file is opened
// once per configuration; lines reach it in batches (at the first line 100 ms
// after the last batch, at io_log_flush, io_log_exit, the next configuration
// and the process's exit), the echo at once.
#pragma once

#include "SearchLogStatus.h"

#include <atomic>
#include <string>

namespace SearchDeviceShowLog {

namespace detail {
extern std::atomic<bool> g_bLogOn;
} // namespace detail

// Whether a log call would write anything. A receive thread asks once per
// datagram and skips its lines' calls and arguments while the log is silent.
inline bool io_log_on() { return detail::g_bLogOn.load(std::memory_order_relaxed); }

// Returns 1 when the log was configured, else 0 (switch off, null prefix, or a
// prefix too long for the path buffer together with the file name).
int io_log_init(bool enable, const char* prefix);
void io_log_path_create(const char* path);
int io_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int io_printf_time(const char* format, ...) __attribute__((format(printf, 1, 2)));
int io_log(const char* first, const char* second, int number, const char* message);
std::string get_curtime();
// The exit banner, and everything before it, to the file.
void io_log_exit();

} // namespace SearchDeviceShowLog
