// What a front end may ask of the search log: where it writes, whether a write
// failed, and that the waiting lines go out now (when a search ends).
#pragma once

namespace SearchDeviceShowLog {

// Writes the lines still waiting to the file: when a search ends, and before
// the file is read in this process.
void io_log_flush();

// The configured log file's full path; empty while the log is silent.
const char* io_log_file_path();

// The errno of the first write to the log file that failed since the log was
// configured (it could not be opened, or the data did not reach it); 0 when
// none failed. The log itself still reports nothing: this is for a caller who
// wants to tell the user.
int io_log_write_error();

} // namespace SearchDeviceShowLog
