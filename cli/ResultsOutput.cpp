#include "ResultsOutput.h"

#include <cerrno>
#include <cstring>

bool WriteResults(std::FILE* results, const std::string& text)
{
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), results) == text.size();
    // Flushed at once: watch lines are read as they come, and a full disk shows here.
    return std::fflush(results) == 0 && written && std::ferror(results) == 0;
}

int ReportLostResults(int error)
{
    std::fprintf(stderr, "nasscout-cli: cannot write the results: %s\n",
                 std::strerror(error != 0 ? error : EIO));
    return kExitResultsLost;
}
