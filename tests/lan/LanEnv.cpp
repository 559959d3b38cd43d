#include "LanEnv.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace nasscout::lan {
namespace {

std::string Require(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string("not inside the LAN harness: ") + name +
                                 " is not set (run through tests/lan/lan run)");
    return value;
}

std::string Optional(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string IpCommand()
{
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (access(path, X_OK) == 0)
            return path;
    return "ip";
}

std::string OutputPath(const std::string& label, const char* suffix)
{
    static std::atomic<int> counter{0};
    return LanEnv::Get().WorkDir() + "/" + label + "-" + std::to_string(getpid()) + "-" +
           std::to_string(++counter) + suffix;
}

int DecodeStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

pid_t SpawnRaw(const std::string& ns, const std::vector<std::string>& argv, const std::string& out,
               const std::string& err)
{
    if (argv.empty())
        throw std::invalid_argument("Spawn: empty command");
    std::vector<std::string> full;
    if (!ns.empty())
        full = {IpCommand(), "netns", "exec", ns};
    full.insert(full.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (std::string& arg : full)
        args.push_back(arg.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        throw std::runtime_error("cannot start " + full.front() + ": " + std::strerror(error));
    return pid;
}

std::optional<int> WaitPid(pid_t pid, Millis timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return DecodeStatus(status);
        if (done < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(Millis(5));
    }
}

} // namespace

const LanEnv& LanEnv::Get()
{
    static std::once_flag once;
    static LanEnv env;
    static std::string failure;
    std::call_once(once, [] {
        try {
            env.m_runId = Require("NASSCOUT_LAN_RUN");
            env.m_subnet = Require("NASSCOUT_LAN_SUBNET");
            env.m_finder = Host{Require("NASSCOUT_LAN_FINDER_NS"), Require("NASSCOUT_LAN_FINDER_ADDR")};
            env.m_interface = Optional("NASSCOUT_LAN_IF", "eth0");
            env.m_hostsFile = Require("NASSCOUT_LAN_HOSTS_FILE");
            env.m_hostName = Require("NASSCOUT_LAN_FINDER_HOSTNAME");
            env.m_workDir = Require("NASSCOUT_LAN_DIR");
            std::vector<std::string> names = Words(Optional("NASSCOUT_LAN_DEVICE_NS", ""));
            std::vector<std::string> addresses = Words(Optional("NASSCOUT_LAN_DEVICE_ADDRS", ""));
            if (names.size() != addresses.size())
                throw std::runtime_error("LAN harness: device namespaces and addresses do not match");
            for (std::size_t i = 0; i < names.size(); ++i)
                env.m_devices.push_back(Host{names[i], addresses[i]});
            env.m_farSubnet = Optional("NASSCOUT_LAN_FAR_SUBNET", "");
            if (!env.m_farSubnet.empty()) {
                env.m_router = Host{Require("NASSCOUT_LAN_ROUTER_NS"), Require("NASSCOUT_LAN_ROUTER_ADDR")};
                env.m_farRouterAddress = Require("NASSCOUT_LAN_FAR_ROUTER_ADDR");
                names = Words(Optional("NASSCOUT_LAN_FAR_DEVICE_NS", ""));
                addresses = Words(Optional("NASSCOUT_LAN_FAR_DEVICE_ADDRS", ""));
                if (names.size() != addresses.size())
                    throw std::runtime_error("LAN harness: far namespaces and addresses do not match");
                for (std::size_t i = 0; i < names.size(); ++i)
                    env.m_farDevices.push_back(Host{names[i], addresses[i]});
            }
        } catch (const std::exception& error) {
            failure = error.what();
        }
    });
    if (!failure.empty())
        throw std::runtime_error(failure);
    return env;
}

bool LanEnv::Present()
{
    const char* run = std::getenv("NASSCOUT_LAN_RUN");
    return run != nullptr && *run != '\0';
}

const Host& LanEnv::Device(std::size_t index) const
{
    if (index >= m_devices.size())
        throw std::out_of_range("LAN has " + std::to_string(m_devices.size()) +
                                " device host(s), asked for index " + std::to_string(index));
    return m_devices[index];
}

const Host& LanEnv::FarDevice(std::size_t index) const
{
    if (index >= m_farDevices.size())
        throw std::out_of_range("LAN has " + std::to_string(m_farDevices.size()) +
                                " far device host(s), asked for " + std::to_string(index));
    return m_farDevices[index];
}

std::string LanEnv::SimulatorPath() const
{
#ifdef NASSCOUT_SIM_PATH
    return Optional("NASSCOUT_SIM", NASSCOUT_SIM_PATH);
#else
    return Require("NASSCOUT_SIM");
#endif
}

std::string LanEnv::Address(int lastByte) const { return m_subnet + "." + std::to_string(lastByte); }

Process::Process(Process&& other) noexcept
    : m_pid(other.m_pid), m_status(other.m_status), m_stderrPath(std::move(other.m_stderrPath)),
      m_stdoutPath(std::move(other.m_stdoutPath))
{
    other.m_pid = -1;
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_pid = other.m_pid;
        m_status = other.m_status;
        m_stderrPath = std::move(other.m_stderrPath);
        m_stdoutPath = std::move(other.m_stdoutPath);
        other.m_pid = -1;
    }
    return *this;
}

Process::~Process() { Reset(); }

void Process::Reset()
{
    if (m_pid > 0 && !m_status) {
        kill(m_pid, SIGKILL);
        WaitPid(m_pid, Millis(5000));
    }
    m_pid = -1;
    m_status.reset();
}

bool Process::Running() { return m_pid > 0 && !Wait(Millis(0)); }

void Process::Signal(int signal)
{
    if (m_pid > 0 && !m_status)
        kill(m_pid, signal);
}

std::optional<int> Process::Wait(Millis timeout)
{
    if (m_pid <= 0)
        return -1;
    if (!m_status)
        m_status = WaitPid(m_pid, timeout);
    return m_status;
}

int Process::Stop(Millis timeout)
{
    Signal(SIGTERM);
    if (std::optional<int> status = Wait(timeout))
        return *status;
    Signal(SIGKILL);
    return Wait(Millis(5000)).value_or(-1);
}

std::string Process::Stderr() const { return ReadAll(m_stderrPath); }
std::string Process::Stdout() const { return ReadAll(m_stdoutPath); }

bool Process::WaitForStderr(const std::string& text, Millis timeout) const
{
    return nasscout::test::WaitUntil([&] { return Stderr().find(text) != std::string::npos; }, timeout);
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

Process Spawn(const std::string& ns, const std::vector<std::string>& argv, const std::string& label)
{
    Process process;
    process.m_stdoutPath = OutputPath(label, ".out");
    process.m_stderrPath = OutputPath(label, ".err");
    process.m_pid = SpawnRaw(ns, argv, process.m_stdoutPath, process.m_stderrPath);
    return process;
}

Process SpawnSimulator(const std::string& ns, const std::vector<std::string>& args, const std::string& label)
{
    std::vector<std::string> argv{LanEnv::Get().SimulatorPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    Process process = Spawn(ns, argv, label);
    if (!process.WaitForStderr("nasscout-sim: ready", Millis(10000)))
        throw std::runtime_error("nasscout-sim in " + ns + " did not get ready: " + process.Stderr());
    return process;
}

RunResult RunIn(const std::string& ns, const std::vector<std::string>& argv, Millis timeout)
{
    std::string out = OutputPath("run", ".log");
    pid_t pid = SpawnRaw(ns, argv, out, out);
    RunResult result;
    if (std::optional<int> status = WaitPid(pid, timeout)) {
        result.status = *status;
    } else {
        kill(pid, SIGKILL);
        WaitPid(pid, Millis(5000));
    }
    result.output = ReadAll(out);
    unlink(out.c_str());
    return result;
}

void WriteHostsFile(const std::string& content)
{
    const std::string& path = LanEnv::Get().HostsFile();
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    std::size_t written = 0;
    while (written < content.size()) {
        ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int error = errno;
            close(fd);
            throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
        }
        written += std::size_t(n);
    }
    close(fd);
}

void SetHostName(const std::string& name)
{
    if (sethostname(name.data(), name.size()) != 0)
        throw std::runtime_error("sethostname(" + name + "): " + std::strerror(errno));
}

void AddAddress(const std::string& ns, const std::string& cidr)
{
    std::vector<std::string> argv{IpCommand()};
    if (!ns.empty())
        argv.insert(argv.end(), {"-n", ns});
    argv.insert(argv.end(), {"addr", "add", cidr, "dev", LanEnv::Get().Interface()});
    RunResult result = RunIn("", argv);
    if (result.status != 0)
        throw std::runtime_error("ip addr add " + cidr + " in " + (ns.empty() ? "the finder" : ns) +
                                 " failed: " + result.output);
}

} // namespace nasscout::lan
