// Sends descriptor 1 to /dev/null for a scope: floods of records print a line each.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class StdoutSilencer {
  public:
    StdoutSilencer()
    {
        std::fflush(stdout);
        m_Saved = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~StdoutSilencer()
    {
        std::fflush(stdout);
        dup2(m_Saved, STDOUT_FILENO);
        close(m_Saved);
    }
    StdoutSilencer(const StdoutSilencer&) = delete;
    StdoutSilencer& operator=(const StdoutSilencer&) = delete;

  private:
    int m_Saved;
};
