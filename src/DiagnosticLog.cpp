#include "DiagnosticLog.h"

#include <syslog.h>

#include <cstdio>
#include <mutex>

void DiagnosticLine(const std::string& line)
{
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("nasscout", LOG_PID, LOG_USER); });
    // The text goes in as an argument, never as a format.
    syslog(LOG_NOTICE, "%s", line.c_str());
    std::fprintf(stderr, "%s\n", line.c_str());
}
