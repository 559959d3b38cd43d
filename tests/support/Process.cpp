/*
 * Starts child programs with posix_spawnp and follows them to their end. StartProcess chooses the
 * output files, FullCommand puts the namespace and user wrappers before the command, and Spawn
 * launches it; the Process object then owns the pid. Waiting goes through WaitPid, and the first
 * status it yields is kept in m_status, because a child can be reaped only once and its pid may be
 * reused afterwards. Output is read from the files, so it is available both while the child runs
 * and after it ended.
 */
#include "Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace nasscout::test {
namespace {

// Returns the first place this process may execute, else the bare name, which leaves the search to
// PATH.
std::string Command(const char* name, std::initializer_list<const char*> places)
{
    for (const char* path : places)
        if (access(path, X_OK) == 0)
            return path;
    return name;
}

// Follows the shell's convention: exit code 3 stays 3, and death by SIGKILL (9) gives 128 + 9 =
// 137. A program that itself exits with 137 looks the same.
int DecodeStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

std::optional<int> WaitPid(pid_t pid, std::chrono::milliseconds timeout)
{
    std::optional<int> status;
    // waitpid has no time limit of its own, so it is polled with WNOHANG. An error other than
    // EINTR, such as no such child, becomes -1 and ends the wait early; a child still running at
    // the limit leaves status empty.
    WaitUntil(
        [&] {
            int raw = 0;
            pid_t done = waitpid(pid, &raw, WNOHANG);
            if (done == pid)
                status = DecodeStatus(raw);
            else if (done < 0 && errno != EINTR)
                status = -1;
            return status.has_value();
        },
        timeout);
    return status;
}

// A sanitizer that cannot read its suppressions file ends the program at
// start, and another user may not reach the checkout (a 0700 home): such a
// program gets copies in a folder every user can read, made once a run.
std::string ReadableCopy(const std::string& path)
{
    static std::mutex lock;
    static TempDir& folder = *new TempDir; // kept to the end: children may still read it
    static std::map<std::string, std::string> copies;
    std::lock_guard<std::mutex> hold(lock);
    auto known = copies.find(path);
    if (known != copies.end())
        return known->second;
    // The count keeps equal file names from different folders apart: two files called lsan.supp
    // become 0-lsan.supp and 1-lsan.supp.
    const std::string copy = folder.prefix() + std::to_string(copies.size()) + "-" +
                             std::filesystem::path(path).filename().string();
    std::error_code ec;
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, ec);
    // Returning the path itself tells the caller that nothing was replaced. The failure is not
    // stored, so the next call tries again.
    if (ec || chmod(folder.prefix().c_str(), 0755) != 0 || chmod(copy.c_str(), 0644) != 0)
        return path;
    return copies[path] = copy;
}

// NAME=value words for env(1): each sanitizer's options whose suppressions
// file had to be copied, with the copy's path.
std::vector<std::string> ReadableSanitizerOptions()
{
    std::vector<std::string> words;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* value = std::getenv(name);
        if (value == nullptr)
            continue;
        std::string options = value;
        const std::string key = "suppressions=";
        bool changed = false;
        for (std::string::size_type at = options.find(key); at != std::string::npos;
             at = options.find(key, at + 1)) {
            // The key counts only at the start of an option; otherwise the end of
            // print_suppressions=0 would be taken for a file name.
            if (at != 0 && options[at - 1] != ':' && options[at - 1] != ' ')
                continue;
            const std::string::size_type start = at + key.size();
            const std::string::size_type end = options.find_first_of(": ", start);
            // In "a=1:suppressions=/x/s.supp:b=2" the key is at 4, start is 17 and end is 26,
            // which gives the 9 characters "/x/s.supp". Without a separator after it, the path
            // runs to the end of the text.
            const std::string path = options.substr(start, end == std::string::npos ? end : end - start);
            const std::string copy = ReadableCopy(path);
            if (copy == path)
                continue;
            options.replace(start, path.size(), copy);
            changed = true;
        }
        if (changed)
            words.push_back(std::string(name) + "=" + options);
    }
    return words;
}

// What actually runs: argv behind the namespace and user changes asked for.
std::vector<std::string> FullCommand(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    std::vector<std::string> full;
    // For the namespace lan, user 1000 and the command prog, the words are ip netns exec lan
    // setpriv --reuid=1000 --regid=1000 --keep-groups -- prog. ip comes first because entering a
    // namespace needs the privileges that setpriv gives up.
    if (!options.netns.empty())
        full = {IpCommand(), "netns", "exec", options.netns};
    if (options.user != 0) {
        const std::string id = std::to_string(options.user);
        for (std::string word : {Command("setpriv", {"/usr/bin/setpriv", "/bin/setpriv"}), "--reuid=" + id,
                                 "--regid=" + id, std::string("--keep-groups"), std::string("--")})
            full.push_back(word);
        const std::vector<std::string> sanitizers = ReadableSanitizerOptions();
        if (!sanitizers.empty()) {
            full.push_back(Command("env", {"/usr/bin/env", "/bin/env"}));
            full.insert(full.end(), sanitizers.begin(), sanitizers.end());
        }
    }
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

pid_t Spawn(std::vector<std::string> full, const std::string& out, const std::string& err)
{
    // args points into the strings of full, so full must stay unchanged until the spawn call has
    // returned.
    std::vector<char*> args;
    for (std::string& arg : full)
        args.push_back(arg.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Sharing one descriptor gives both streams one file offset. Opening the same path twice would
    // let them write over each other.
    if (err == out)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The test may block or ignore signals; the child starts with defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Without these flags the mask and the default set stored above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns its error instead of setting errno. With a wrapper in front, only the
    // wrapper's own start is checked here; a missing program shows up as the wrapper's exit
    // status.
    if (error != 0)
        throw std::runtime_error("cannot start " + full.front() + ": " + std::strerror(error));
    return pid;
}

} // namespace

Process::Process(Process&& other) noexcept
    : m_pid(other.m_pid), m_status(other.m_status), m_stderrPath(std::move(other.m_stderrPath)),
      m_stdoutPath(std::move(other.m_stdoutPath)), m_scratch(std::move(other.m_scratch))
{
    // Leaves the source without a child, so its destructor does not kill the one that moved here.
    other.m_pid = -1;
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        // The child held so far must be ended before its pid is overwritten, or nobody would reap
        // it.
        Reset();
        m_pid = other.m_pid;
        m_status = other.m_status;
        m_stderrPath = std::move(other.m_stderrPath);
        m_stdoutPath = std::move(other.m_stdoutPath);
        m_scratch = std::move(other.m_scratch);
        other.m_pid = -1;
    }
    return *this;
}

Process::~Process() { Reset(); }

void Process::Reset()
{
    // The pid is signalled only while no status is stored, since a reaped pid may belong to
    // another process. The test for a positive pid matters as well: kill with -1 would address
    // every process the caller may signal.
    if (m_pid > 0 && !m_status) {
        kill(m_pid, SIGKILL);
        WaitPid(m_pid, std::chrono::seconds(5));
    }
    m_pid = -1;
    m_status.reset();
}

// A zero timeout checks without sleeping. If the child has ended, this call reaps it and stores
// the status for later calls.
bool Process::Running() { return m_pid > 0 && !Wait(std::chrono::milliseconds(0)); }

void Process::Signal(int signal)
{
    if (m_pid > 0 && !m_status)
        kill(m_pid, signal);
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout)
{
    if (m_pid <= 0)
        return -1;
    if (!m_status)
        m_status = WaitPid(m_pid, timeout);
    return m_status;
}

int Process::Stop(std::chrono::milliseconds timeout)
{
    Signal(SIGTERM);
    // A child that ended by itself but is not yet reaped is unaffected by SIGTERM, so its own
    // status comes back. One ended by SIGTERM (15) gives 143.
    if (std::optional<int> status = Wait(timeout))
        return *status;
    Signal(SIGKILL);
    return Wait(std::chrono::seconds(5)).value_or(-1);
}

std::string Process::Stderr() const { return ReadFile(m_stderrPath); }
std::string Process::Stdout() const { return ReadFile(m_stdoutPath); }

bool Process::WaitForStderr(const std::string& text, std::chrono::milliseconds timeout) const
{
    // The whole file is read again at each poll, so text that arrives in several writes is found
    // once it is complete.
    return WaitUntil([&] { return Stderr().find(text) != std::string::npos; }, timeout);
}

int Process::CountStderr(const std::string& text) const
{
    std::istringstream in(Stderr());
    std::string line;
    int count = 0;
    while (std::getline(in, line))
        if (line.find(text) != std::string::npos)
            ++count;
    return count;
}

Process StartProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    if (argv.empty())
        throw std::invalid_argument("StartProcess: empty command");
    Process process;
    process.m_stdoutPath = options.stdoutPath;
    process.m_stderrPath = options.stderrPath;
    if (process.m_stdoutPath.empty() || process.m_stderrPath.empty()) {
        process.m_scratch = std::make_unique<TempDir>();
        if (process.m_stdoutPath.empty())
            process.m_stdoutPath = process.m_scratch->prefix() + "stdout";
        if (process.m_stderrPath.empty())
            process.m_stderrPath = process.m_scratch->prefix() + "stderr";
    }
    // If Spawn throws, m_pid is still -1, so the destructor has nothing to kill and only the
    // scratch folder is removed.
    process.m_pid = Spawn(FullCommand(argv, options), process.m_stdoutPath, process.m_stderrPath);
    return process;
}

std::string IpCommand() { return Command("ip", {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}); }

bool HasSanitizerReport(const std::string& stderrText)
{
    // UndefinedBehaviorSanitizer reports a finding as "runtime error", a line that need not
    // contain the word Sanitizer.
    return stderrText.find("Sanitizer") != std::string::npos ||
           stderrText.find("runtime error") != std::string::npos;
}

} // namespace nasscout::test
