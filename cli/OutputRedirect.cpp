#include "OutputRedirect.h"

#include <fcntl.h>
#include <unistd.h>

std::FILE* SeparateResultsFromStdout(bool showLibraryLines)
{
    std::fflush(stdout);
    int results = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (results < 0)
        return nullptr;
    int target = showLibraryLines ? STDERR_FILENO : open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (target < 0 || dup2(target, STDOUT_FILENO) < 0) {
        close(results);
        return nullptr;
    }
    if (target != STDERR_FILENO)
        close(target);
    // Line by line, so the library's lines keep their place among stderr's.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return fdopen(results, "w");
}
