#include "RememberedDevices.h"

#include "SearchTargets.h"

#include "NetworkText.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <pwd.h>
#include <thread>

namespace nasscout {
namespace {

using nlohmann::json;

std::string Directory(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// mkdir -p, private to the user like the rest of ~/.local/state.
bool MakeDirectories(const std::string& dir)
{
    if (dir.empty())
        return false;
    struct stat info;
    if (stat(dir.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    if (!MakeDirectories(Directory(dir)))
        return false;
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const std::string& text)
{
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, at, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// An flock on a file of its own: devices.json itself is replaced by a rename
// on every write, so a lock on it would be held on a file already gone. The
// lock file is never removed, as a waiter may hold it open.
class MemoryLock {
  public:
    enum class Result { Held, Busy, Failed };

    ~MemoryLock()
    {
        if (m_fd >= 0)
            close(m_fd); // drops the lock
    }
    // Polled rather than waited on in flock(): no signal is needed to bound it.
    Result Take(const std::string& path, std::chrono::milliseconds wait, int& error)
    {
        m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            error = errno;
            return Result::Failed;
        }
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + wait;
        for (;;) {
            if (flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return Result::Held;
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                error = errno;
                return Result::Failed;
            }
            const Clock::time_point now = Clock::now();
            if (now >= deadline)
                return Result::Busy;
            std::this_thread::sleep_for(
                std::min<Clock::duration>(std::chrono::milliseconds(20), deadline - now));
        }
    }

  private:
    int m_fd = -1;
};

std::string Text(const json& entry, const char* key)
{
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

enum class FileKind { Missing, Read, Directory, Refused };

// Opened without waiting (a FIFO would block until a writer came) and judged
// by what it is before a byte is read. Refused: reason says why.
FileKind ReadMemoryFile(const std::string& path, std::string& text, std::string& reason)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return FileKind::Missing;
        reason = std::strerror(errno);
        return FileKind::Refused;
    }
    struct stat info;
    FileKind kind = FileKind::Read;
    if (fstat(fd, &info) != 0) {
        reason = std::strerror(errno);
        kind = FileKind::Refused;
    } else if (S_ISDIR(info.st_mode)) {
        kind = FileKind::Directory;
    } else if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        kind = FileKind::Refused;
    } else if (static_cast<uint64_t>(info.st_size) > kMaxMemoryFileBytes) {
        reason = "larger than 4 MB";
        kind = FileKind::Refused;
    }
    // It may grow while it is read: one byte past the bound tells.
    text.clear();
    char buffer[65536];
    while (kind == FileKind::Read) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason = std::strerror(errno);
            kind = FileKind::Refused;
        } else if (n == 0) {
            break;
        } else if (text.size() + static_cast<std::size_t>(n) > kMaxMemoryFileBytes) {
            reason = "larger than 4 MB";
            kind = FileKind::Refused;
        } else {
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    return kind;
}

// Throws std::runtime_error with the reason when the text is not a memory file.
std::vector<RememberedDevice> Decode(const std::string& text)
{
    // Rejected at the first bracket too deep, before the rest is built.
    const json::parser_callback_t bounded = [](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= kMaxMemoryDepth)
            throw std::runtime_error("nested deeper than " + std::to_string(kMaxMemoryDepth));
        return true;
    };
    json document;
    try {
        document = json::parse(text, bounded);
    } catch (const json::exception& e) {
        throw std::runtime_error("not JSON");
    }
    if (!document.is_object() || !document.contains("devices") || !document["devices"].is_array())
        throw std::runtime_error("no list of devices");
    std::vector<RememberedDevice> devices;
    for (const json& entry : document["devices"]) {
        if (!entry.is_object())
            throw std::runtime_error("an entry is not an object");
        RememberedDevice device;
        device.address = Text(entry, "address");
        uint32_t ignored = 0;
        if (!ParseIPv4(device.address, ignored))
            throw std::runtime_error("an entry has no IPv4 address");
        if (!ParseUtc(Text(entry, "last_seen"), device.lastSeen))
            throw std::runtime_error("an entry has no time it was last seen");
        device.id = Text(entry, "id");
        device.host = Text(entry, "host");
        device.product = Text(entry, "product");
        device.maker = Text(entry, "maker");
        devices.push_back(device);
    }
    return devices;
}

std::string Encode(const std::vector<RememberedDevice>& devices)
{
    json list = json::array();
    for (const RememberedDevice& d : devices)
        list.push_back({{"address", d.address},
                        {"id", d.id},
                        {"host", d.host},
                        {"product", d.product},
                        {"maker", d.maker},
                        {"last_seen", FormatUtc(d.lastSeen)}});
    // Texts made by RememberedFromRecord are UTF-8; any other bytes must still
    // never stop the write.
    return json{{"devices", list}}.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

void NewestFirst(std::vector<RememberedDevice>& devices)
{
    std::stable_sort(
        devices.begin(), devices.end(),
        [](const RememberedDevice& a, const RememberedDevice& b) { return a.lastSeen > b.lastSeen; });
}

void DropStale(std::vector<RememberedDevice>& devices, int64_t now)
{
    devices.erase(
        std::remove_if(devices.begin(), devices.end(),
                       [now](const RememberedDevice& d) { return d.lastSeen < now - kRememberedForSeconds; }),
        devices.end());
}

// Over the bound, local entries go first: broadcast and the group search find
// those again anyway, a far one only this list does.
void NewestFirstAndBounded(std::vector<RememberedDevice>& devices,
                           const std::function<bool(const std::string&)>& isFar = nullptr)
{
    NewestFirst(devices);
    if (devices.size() <= kMaxRememberedDevices)
        return;
    if (isFar) {
        std::stable_partition(devices.begin(), devices.end(),
                              [&isFar](const RememberedDevice& d) { return isFar(d.address); });
        devices.resize(kMaxRememberedDevices);
        NewestFirst(devices);
    } else {
        devices.resize(kMaxRememberedDevices);
    }
}

// Takes the lock beside path for a load-merge-write. A lock that stays busy
// or cannot be taken is said in warning, a busy one with what is skipped this
// time; error is then the failed call's errno (0 when busy).
bool TakeMemoryLock(MemoryLock& lock, const std::string& path, std::chrono::milliseconds wait,
                    const char* skipped, int& error, std::string& warning)
{
    switch (lock.Take(path + ".lock", wait, error)) {
    case MemoryLock::Result::Held:
        return true;
    case MemoryLock::Result::Busy:
        error = 0;
        warning = path + " is locked by another program: " + skipped;
        return false;
    case MemoryLock::Result::Failed:
        break;
    }
    warning = "cannot write " + path + ": " + std::strerror(error);
    return false;
}

} // namespace

RememberedDevice RememberedFromRecord(const deviceinfo& record, int64_t seenAt)
{
    RememberedDevice device;
    device.address = FieldBytes(record.ip);
    device.id = NetworkFieldText(record.id);
    device.host = NetworkFieldText(record.host);
    device.product = NetworkFieldText(record.product);
    device.maker = NetworkFieldText(record.factory);
    device.lastSeen = seenAt;
    return device;
}

std::vector<RememberedDevice> RememberedFromRecords(const std::vector<deviceinfo>& records, int64_t seenAt)
{
    std::vector<RememberedDevice> devices;
    for (const deviceinfo& record : records)
        devices.push_back(RememberedFromRecord(record, seenAt));
    return devices;
}

std::string FormatUtc(int64_t seconds)
{
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

bool ParseUtc(const std::string& text, int64_t& seconds)
{
    std::tm utc{};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    if (end == nullptr || *end != '\0')
        return false;
    seconds = static_cast<int64_t>(timegm(&utc));
    return true;
}

std::string DeviceMemory::DefaultPath()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return std::string(state) + "/nasscout/devices.json";
    const char* home = std::getenv("HOME");
    std::string base = home != nullptr && home[0] == '/' ? home : "";
    if (base.empty()) {
        if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr)
            base = user->pw_dir;
    }
    if (base.empty() || base[0] != '/')
        return "";
    return base + "/.local/state/nasscout/devices.json";
}

DeviceMemory::DeviceMemory(std::string path, std::chrono::milliseconds lockWait)
    : m_path(std::move(path)), m_lockWait(lockWait)
{
}

std::vector<RememberedDevice> DeviceMemory::Load(std::string& warning, int64_t now) const
{
    bool writable = true;
    return Read(warning, now, writable);
}

std::vector<RememberedDevice> DeviceMemory::Read(std::string& warning, int64_t now, bool& writable) const
{
    writable = true;
    std::string text, reason;
    switch (ReadMemoryFile(m_path, text, reason)) {
    case FileKind::Missing:
        return {};
    case FileKind::Directory:
        // Not ours to move: it may hold anything.
        writable = false;
        warning = m_path + " is a directory: left alone, and devices are not remembered while it is there";
        return {};
    case FileKind::Read:
        try {
            std::vector<RememberedDevice> devices = Decode(text);
            DropStale(devices, now);
            NewestFirstAndBounded(devices);
            return devices;
        } catch (const std::runtime_error& e) {
            reason = e.what();
        }
        break;
    case FileKind::Refused:
        break;
    }
    // Kept for whoever wants to look at it; the next write starts afresh.
    const std::string aside = m_path + ".bad";
    if (std::rename(m_path.c_str(), aside.c_str()) == 0)
        warning = m_path + " is damaged (" + reason + "); set aside as " + aside;
    else
        warning = m_path + " is damaged (" + reason + ") and cannot be set aside: " + std::strerror(errno);
    return {};
}

bool DeviceMemory::Remember(const std::vector<RememberedDevice>& seen, int64_t now, std::string& warning,
                            RunAdditions* run) const
{
    const std::string dir = Directory(m_path);
    if (!MakeDirectories(dir)) {
        warning = "cannot create " + dir + ": " + std::strerror(errno);
        return false;
    }
    int error = 0;
    MemoryLock lock;
    if (!TakeMemoryLock(lock, m_path, m_lockWait, "devices are not remembered this time", error, warning))
        return false;
    bool writable = true;
    std::vector<RememberedDevice> devices = Read(warning, now, writable);
    if (!writable)
        return false;
    std::map<std::string, std::size_t> byAddress;
    for (std::size_t i = 0; i < devices.size(); ++i)
        byAddress.emplace(devices[i].address, i);
    const bool bounded = run != nullptr && run->isFar;
    std::size_t farAdded = bounded ? run->farAdded : 0;
    for (const RememberedDevice& device : seen) {
        auto it = byAddress.find(device.address);
        if (it == byAddress.end()) {
            if (bounded && run->isFar(device.address)) {
                if (farAdded >= kMaxNewFarPerRun)
                    continue;
                ++farAdded;
            }
            byAddress.emplace(device.address, devices.size());
            devices.push_back(device);
        } else if (device.lastSeen >= devices[it->second].lastSeen) {
            devices[it->second] = device;
        }
    }
    DropStale(devices, now);
    NewestFirstAndBounded(devices, bounded ? run->isFar : nullptr);
    // Only what reached the file counts against the run's bound.
    if (!Store(std::move(devices), warning))
        return false;
    if (bounded)
        run->farAdded = farAdded;
    return true;
}

int DeviceMemory::Forget(const std::string& address, int64_t now, std::string& warning) const
{
    int error = 0;
    MemoryLock lock;
    if (!TakeMemoryLock(lock, m_path, m_lockWait, "nothing is forgotten this time", error, warning)) {
        // No folder: no file, nothing to forget.
        if (error == ENOENT) {
            warning.clear();
            return 0;
        }
        return -1;
    }
    bool writable = true;
    std::vector<RememberedDevice> devices = Read(warning, now, writable);
    if (!writable)
        return -1;
    const std::size_t before = devices.size();
    if (address.empty())
        devices.clear();
    else
        devices.erase(std::remove_if(devices.begin(), devices.end(),
                                     [&](const RememberedDevice& d) { return d.address == address; }),
                      devices.end());
    const int removed = static_cast<int>(before - devices.size());
    if (removed > 0 && !Store(std::move(devices), warning))
        return -1;
    return removed;
}

bool DeviceMemory::Store(std::vector<RememberedDevice> devices, std::string& warning) const
{
    const std::string dir = Directory(m_path);
    if (!MakeDirectories(dir)) {
        warning = "cannot create " + dir + ": " + std::strerror(errno);
        return false;
    }
    // Written beside the file and renamed over it: a reader sees the old list
    // or the new one, never half of one, even if the machine stops mid-write.
    std::string temporary = m_path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        warning = "cannot write " + m_path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = WriteAll(fd, Encode(devices)) && fsync(fd) == 0;
    const int failure = errno;
    close(fd);
    if (!written || std::rename(temporary.c_str(), m_path.c_str()) != 0) {
        warning = "cannot write " + m_path + ": " + std::strerror(written ? errno : failure);
        unlink(temporary.c_str());
        return false;
    }
    // The rename itself lasts only once the directory is on disk too.
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

} // namespace nasscout
