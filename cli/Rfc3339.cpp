/*
 * Splits a time into whole seconds and milliseconds and prints it with the zone offset localtime_r
 * gives for that moment.
 */
#include "Rfc3339.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

std::string Rfc3339Local(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    // Floor, also before 1970: the seconds and the milliseconds stay one time.
    long long seconds = ms / 1000;
    long long millis = ms % 1000;
    // -1 ms gives 0 and -1, which become second -1 and 999 ms.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    // -12600 s gives -210 minutes; the sign is printed apart, so the text reads -03:30.
    const long offset = local.tm_gmtoff / 60;
    const long absolute = std::labs(offset);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lld%c%02ld:%02ld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, millis, offset < 0 ? '-' : '+', absolute / 60, absolute % 60);
    return text;
}
