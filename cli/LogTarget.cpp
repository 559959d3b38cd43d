#include "LogTarget.h"

#include "SearchLogStatus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The dated file name the library glues to the prefix.
const std::size_t kFileNameLength = sizeof "2013-10-15-SearchDeviceLog.txt" - 1;
// The library's path buffer, with its terminator.
const std::size_t kPathLimit = 4095;

bool IsDirectory(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

bool ResolveLogPrefix(const std::string& given, std::string& prefix, std::string& error)
{
    prefix = given;
    if (prefix.back() != '/' && IsDirectory(prefix))
        prefix += '/';

    std::string::size_type slash = prefix.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
    struct stat status {};
    int found = stat(directory.c_str(), &status) == 0 ? 0 : errno;
    if (found != 0 && found != ENOTDIR) {
        error = "--log: no directory " + directory + " (" + std::strerror(found) + ")";
        return false;
    }
    // "file/" fails with ENOTDIR: something is there, but no directory.
    if (found == ENOTDIR || !S_ISDIR(status.st_mode)) {
        error = "--log: " + directory + " is not a directory";
        return false;
    }
    if (access(directory.c_str(), W_OK | X_OK) != 0) {
        error = "--log: cannot write in " + directory + " (" + std::strerror(errno) + ")";
        return false;
    }
    if (prefix.size() + kFileNameLength > kPathLimit) {
        error = "--log: PREFIX is too long for a file name";
        return false;
    }
    return true;
}

void ReportLogWriteFailureOnce()
{
    static std::atomic<bool> reported{false};
    // A write fails only once the lines go to the file: the end of a listing,
    // and each of these checks, write out what waits.
    SearchDeviceShowLog::io_log_flush();
    int error = SearchDeviceShowLog::io_log_write_error();
    if (error == 0 || reported.exchange(true))
        return;
    std::fprintf(stderr, "nasscout-cli: cannot write the search log %s (%s); the search goes on\n",
                 SearchDeviceShowLog::io_log_file_path(), std::strerror(error));
}
