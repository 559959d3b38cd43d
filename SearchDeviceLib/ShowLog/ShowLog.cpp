#include "ShowLog.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <shared_mutex>

namespace SearchDeviceShowLog {

namespace detail {
std::atomic<bool> g_bLogOn{false};
} // namespace detail

namespace {

bool g_bLogEnable = false;
char io_log_path[4096];
// Log calls read the switch and the path while a later io_log_init may rewrite
// them (the library can be started again while receive threads still log).
std::shared_mutex g_LogStateMutex;
// errno of the first failed write to the log file since it was configured.
std::atomic<int> g_nWriteError{0};

void note_write_error(int error)
{
    int none = 0;
    g_nWriteError.compare_exchange_strong(none, error != 0 ? error : EIO);
}

// Closes the file; false when the data did not all reach it (a full disk shows here).
bool finish_file(FILE* file, bool written)
{
    int error = written ? 0 : errno;
    if (fclose(file) != 0 && error == 0)
        error = errno;
    if (!written && error == 0)
        error = EIO;
    if (error != 0)
        note_write_error(error);
    return error == 0;
}

bool configured() { return g_bLogEnable && io_log_path[0] != '\0'; }

struct tm local_now()
{
    time_t now = time(nullptr);
    struct tm parts {};
    localtime_r(&now, &parts); // safe for concurrent callers, unlike localtime
    return parts;
}

// One open, one append, one close: lines of concurrent threads never mix.
bool append_to_file(const char* line, size_t length)
{
    FILE* file = fopen(io_log_path, "a+");
    if (file == nullptr) {
        note_write_error(errno);
        return false;
    }
    bool written = fwrite(line, 1, length, file) == length;
    return finish_file(file, written);
}

void echo_to_stdout(const char* line, size_t length)
{
    // Written as plain bytes, never as a format: a '%' in a device name stays as it is.
    fwrite(line, 1, length, stdout);
    fflush(stdout);
}

// Formats a message that must fit whole into 1023 bytes; 0 when it does not.
__attribute__((format(printf, 2, 0))) int format_message(char (&message)[1024], const char* format,
                                                         va_list args)
{
    int n = vsnprintf(message, 1023, format, args);
    if (n <= 0 || n >= 1023)
        return 0;
    message[n] = '\0';
    return n;
}

} // namespace

int io_log_init(bool enable, const char* prefix)
{
    detail::g_bLogOn = false;
    std::unique_lock<std::shared_mutex> state(g_LogStateMutex);
    g_bLogEnable = enable;
    std::memset(io_log_path, 0, sizeof io_log_path);
    g_nWriteError = 0;
    if (!enable || prefix == nullptr)
        return 0;

    struct tm today = local_now();
    char name[64];
    snprintf(name, sizeof name, "%02d-%02d-%02d-%s", today.tm_year + 1900, today.tm_mon + 1, today.tm_mday,
             "SearchDeviceLog.txt");

    // A prefix that leaves no room for the whole file name is refused rather than
    // cut: a cut path would write somewhere the caller never named.
    size_t prefixLength = strnlen(prefix, sizeof io_log_path);
    if (prefixLength + std::strlen(name) > sizeof io_log_path - 1) {
        g_bLogEnable = false;
        return 0;
    }
    std::memcpy(io_log_path, prefix, prefixLength);
    io_log_path_create(io_log_path);
    std::memcpy(io_log_path + prefixLength, name, std::strlen(name) + 1);

    static const char banner[] = "------Start Log System-------\r\n";
    append_to_file(banner, sizeof banner - 1);
    state.unlock();
    detail::g_bLogOn = true;
    return 1;
}

void io_log_path_create(const char* path)
{
    // The directory must exist already; nothing is created on the caller's behalf.
    (void)path;
}

namespace {

// Where a line's time stamp stands: the day and time after the message
// (io_printf), or the time of day before it (io_printf_time).
enum class Stamp { After, Before };

__attribute__((format(printf, 1, 0))) int write_message(const char* format, va_list args, Stamp stamp)
{
    std::shared_lock<std::shared_mutex> state(g_LogStateMutex);
    if (!configured() || format == nullptr)
        return 0;
    char message[1024] = {};
    if (format_message(message, format, args) == 0)
        return 0;

    char line[1024] = {};
    int length = 0;
    if (stamp == Stamp::After) {
        struct tm now = local_now();
        length = snprintf(line, 1023, "%s*[%02d::%02d:%02d:%02d]\r\n", message, now.tm_mday, now.tm_hour,
                          now.tm_min, now.tm_sec);
    } else {
        std::string time = get_curtime();
        length = snprintf(line, 1023, "[--%s--]*%s\r\n", time.c_str(), message);
    }
    if (length <= 0 || length >= 1023)
        return 0;
    line[length] = '\0';

    append_to_file(line, static_cast<size_t>(length));
    echo_to_stdout(line, static_cast<size_t>(length));
    return 1;
}

} // namespace

int io_printf(const char* format, ...)
{
    if (!detail::g_bLogOn.load(std::memory_order_acquire))
        return 0;
    va_list args;
    va_start(args, format);
    int written = write_message(format, args, Stamp::After);
    va_end(args);
    return written;
}

int io_printf_time(const char* format, ...)
{
    if (!detail::g_bLogOn.load(std::memory_order_acquire))
        return 0;
    va_list args;
    va_start(args, format);
    int written = write_message(format, args, Stamp::Before);
    va_end(args);
    return written;
}

int io_log(const char* first, const char* second, int number, const char* message)
{
    if (!detail::g_bLogOn.load(std::memory_order_acquire))
        return 0;
    std::shared_lock<std::shared_mutex> state(g_LogStateMutex);
    if (!configured() || first == nullptr || second == nullptr || message == nullptr)
        return 0;
    FILE* file = fopen(io_log_path, "a+");
    if (file == nullptr) {
        note_write_error(errno);
        return 0;
    }
    char line[1024];
    int length = snprintf(line, sizeof line, "[%s]:%s(%d): %s\r\n", first, second, number, message);
    if (length < 0 || length >= static_cast<int>(sizeof line)) {
        fclose(file);
        return 0;
    }
    bool written = fwrite(line, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
    return finish_file(file, written) ? 1 : 0;
}

std::string get_curtime()
{
    boost::posix_time::ptime now = boost::date_time::microsec_clock<boost::posix_time::ptime>::local_time();
    std::string text = boost::posix_time::to_iso_extended_string(now);
    std::string::size_type t = text.find('T');
    return t == std::string::npos ? text : text.substr(t + 1);
}

void io_log_exit()
{
    std::shared_lock<std::shared_mutex> state(g_LogStateMutex);
    if (!configured())
        return;
    static const char banner[] = "------Exit Log System-------\r\n";
    append_to_file(banner, sizeof banner - 1);
}

const char* io_log_file_path() { return io_log_path; }

int io_log_write_error() { return g_nWriteError.load(); }

} // namespace SearchDeviceShowLog
