#include "ShowLog.h"

#include "LogFormat.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace SearchDeviceShowLog {

namespace detail {
std::atomic<bool> g_bLogOn{false};
} // namespace detail

namespace {

// Lines wait here and go to the file in one write once this long has passed
// since the last (at the next line), at io_log_flush and when the log ends.
const long kFlushAfterNs = 100 * 1000 * 1000;

// Everything below is trivially destructible: receive threads may still log
// while the process exits, and the flush at exit runs among static destructors.
// g_LogMutex guards the switch, the path, the file and the buffer: log calls
// read them while a later io_log_init may rewrite them (the library can be
// started again while receive threads still log), and the lines of concurrent
// threads reach the buffer whole and in the order they took it.
std::mutex g_LogMutex;
bool g_bLogEnable = false;
char io_log_path[4096];
int g_nFile = -1;
// What identifies the open file, to see whether the path still names it.
dev_t g_FileDevice = 0;
ino_t g_FileInode = 0;
char g_Buffer[64 * 1024];
std::size_t g_nBuffered = 0;
long long g_nLastFlushNs = 0;
// errno of the first failed write to the log file since it was configured.
std::atomic<int> g_nWriteError{0};

void note_write_error(int error)
{
    int none = 0;
    g_nWriteError.compare_exchange_strong(none, error != 0 ? error : EIO);
}

bool configured() { return g_bLogEnable && io_log_path[0] != '\0'; }

long long monotonic_ns()
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct tm local_now()
{
    // localtime_r takes a process-wide lock: each thread converts a second once.
    thread_local time_t t_last = -1;
    thread_local struct tm t_parts {
    };
    time_t now = time(nullptr);
    if (now != t_last) {
        localtime_r(&now, &t_parts); // safe for concurrent callers, unlike localtime
        t_last = now;
    }
    return t_parts;
}

void close_file_locked()
{
    if (g_nFile >= 0 && close(g_nFile) != 0)
        note_write_error(errno);
    g_nFile = -1;
}

// Opens the configured path for appending, as the lines' file; false (the
// reason kept) when it cannot be opened, and the lines that follow are lost.
bool open_file_locked()
{
    close_file_locked();
    int file = open(io_log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0) {
        note_write_error(errno);
        return false;
    }
    struct stat status {};
    fstat(file, &status);
    g_nFile = file;
    g_FileDevice = status.st_dev;
    g_FileInode = status.st_ino;
    return true;
}

// Whether the path still names the open file: a file moved or removed while
// open gets the lines that follow at its name again, or loses them when the
// name cannot be opened any more.
bool path_names_file_locked()
{
    struct stat status {};
    return stat(io_log_path, &status) == 0 && status.st_dev == g_FileDevice && status.st_ino == g_FileInode;
}

// Writes the waiting lines to the file; the buffer is empty afterwards.
void write_buffer_locked()
{
    const std::size_t length = g_nBuffered;
    g_nBuffered = 0;
    if (length == 0 || g_nFile < 0 || (!path_names_file_locked() && !open_file_locked()))
        return;
    std::size_t written = 0;
    while (written < length) {
        ssize_t n = write(g_nFile, g_Buffer + written, length - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            note_write_error(n < 0 ? errno : EIO); // a full disk shows here
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

// The batch: the file's lines, and the echo where standard output holds it back.
void flush_locked()
{
    g_nLastFlushNs = monotonic_ns();
    fflush(stdout);
    write_buffer_locked();
}

// Queues one whole line for the file (a line that does not fit behind the
// waiting ones goes after them); a file that could not be opened loses it,
// as the first failure says.
void append_locked(const char* line, std::size_t length)
{
    if (g_nFile >= 0) {
        if (g_nBuffered + length > sizeof g_Buffer)
            write_buffer_locked();
        std::memcpy(g_Buffer + g_nBuffered, line, length);
        g_nBuffered += length;
    }
    if (monotonic_ns() - g_nLastFlushNs >= kFlushAfterNs)
        flush_locked();
}

void flush_at_exit()
{
    std::lock_guard<std::mutex> state(g_LogMutex);
    flush_locked();
}

void echo_to_stdout(const char* line, size_t length)
{
    // Written as plain bytes, never as a format: a '%' in a device name stays as
    // it is. Standard output's own buffering holds it (none on a terminal, line
    // by line in nasscout-cli); a full buffer is flushed with the file's batch.
    fwrite(line, 1, length, stdout);
}

// Formats a message that must fit whole into 1023 bytes; 0 when it does not.
__attribute__((format(printf, 2, 0))) int format_message(char (&message)[1024], const char* format,
                                                         va_list args)
{
    int n = FormatLogMessage(message, 1023, format, args);
    if (n <= 0 || n >= 1023)
        return 0;
    message[n] = '\0';
    return n;
}

} // namespace

int io_log_init(bool enable, const char* prefix)
{
    detail::g_bLogOn = false;
    std::unique_lock<std::mutex> state(g_LogMutex);
    // What the earlier configuration still holds goes to its own file.
    flush_locked();
    close_file_locked();
    g_bLogEnable = enable;
    std::memset(io_log_path, 0, sizeof io_log_path);
    g_nWriteError = 0;
    if (!enable || prefix == nullptr)
        return 0;
    static bool s_bFlushAtExit = std::atexit(flush_at_exit) == 0;
    (void)s_bFlushAtExit;

    // The day of the configuration names the file for as long as it lasts.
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
    if (open_file_locked()) {
        append_locked(banner, sizeof banner - 1);
        flush_locked();
    }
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
    if (format == nullptr)
        return 0;
    char line[1024]; // terminated by the formatting
    int length = 0;
    if (stamp == Stamp::After) {
        // "%s*[%02d::%02d:%02d:%02d]\r\n" of the message and the day, hour,
        // minute and second, each of them below 100: the message is formatted
        // in place and the stamp put behind it.
        int n = format_message(line, format, args);
        if (n == 0)
            return 0;
        struct tm now = local_now();
        length = n + 17;
        if (length < 1023) {
            char* at = line + n;
            auto two = [&at](int value) {
                *at++ = static_cast<char>('0' + value / 10);
                *at++ = static_cast<char>('0' + value % 10);
            };
            *at++ = '*';
            *at++ = '[';
            two(now.tm_mday);
            *at++ = ':';
            *at++ = ':';
            two(now.tm_hour);
            *at++ = ':';
            two(now.tm_min);
            *at++ = ':';
            two(now.tm_sec);
            *at++ = ']';
            *at++ = '\r';
            *at++ = '\n';
        }
    } else {
        char message[1024];
        if (format_message(message, format, args) == 0)
            return 0;
        std::string time = get_curtime();
        length = snprintf(line, 1023, "[--%s--]*%s\r\n", time.c_str(), message);
    }
    if (length <= 0 || length >= 1023)
        return 0;
    line[length] = '\0';

    // The echo under the lock too: standard output gets the file's order.
    std::lock_guard<std::mutex> state(g_LogMutex);
    if (!configured())
        return 0;
    echo_to_stdout(line, static_cast<size_t>(length));
    append_locked(line, static_cast<size_t>(length));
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
    if (first == nullptr || second == nullptr || message == nullptr)
        return 0;
    char line[1024];
    int length = snprintf(line, sizeof line, "[%s]:%s(%d): %s\r\n", first, second, number, message);
    if (length < 0 || length >= static_cast<int>(sizeof line))
        return 0;
    std::lock_guard<std::mutex> state(g_LogMutex);
    if (!configured() || g_nFile < 0)
        return 0;
    append_locked(line, static_cast<size_t>(length));
    return 1;
}

std::string get_curtime()
{
    boost::posix_time::ptime now = boost::date_time::microsec_clock<boost::posix_time::ptime>::local_time();
    std::string text = boost::posix_time::to_iso_extended_string(now);
    std::string::size_type t = text.find('T');
    return t == std::string::npos ? text : text.substr(t + 1);
}

void io_log_flush()
{
    std::lock_guard<std::mutex> state(g_LogMutex);
    flush_locked();
}

void io_log_exit()
{
    std::lock_guard<std::mutex> state(g_LogMutex);
    if (!configured())
        return;
    static const char banner[] = "------Exit Log System-------\r\n";
    append_locked(banner, sizeof banner - 1);
    flush_locked();
}

const char* io_log_file_path() { return io_log_path; }

int io_log_write_error() { return g_nWriteError.load(); }

} // namespace SearchDeviceShowLog
