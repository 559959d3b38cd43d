// The log's message formatting: printf's bytes for the conversions the
// library's lines use (%d, %s, %%) without its per-call set-up; any other
// format goes to vsnprintf.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace SearchDeviceShowLog {

// Writes format's text with args into out (capacity bytes, terminated) and
// returns its length, as vsnprintf would; a text that does not fit returns
// capacity or more and leaves out's content unspecified.
int FormatLogMessage(char* out, std::size_t capacity, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

} // namespace SearchDeviceShowLog
