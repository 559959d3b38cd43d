// One stderr line per event; tests wait for these lines.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace nasscout::sim {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline void
Log(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "nasscout-sim: %s\n", line);
    std::fflush(stderr);
}

} // namespace nasscout::sim
