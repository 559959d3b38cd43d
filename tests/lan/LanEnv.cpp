/*
 * Turns the launcher's environment variables into one LanEnv per test process and runs programs in
 * the LAN's hosts. The description is read on the first Get and shared from then on. Spawn,
 * SpawnSimulator and RunIn hand an argument list and a namespace to the test kit's StartProcess,
 * with output files that OutputPath names in the work folder, so they depend on Get succeeding.
 * The remaining helpers change the finder's hosts file, its host name or a host's addresses.
 */
#include "LanEnv.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <signal.h>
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

namespace nasscout::lan {
namespace {

// An empty variable counts as unset, here and in Optional, so a launcher that exports a blank
// value gets the error that names the variable.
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

// Splits at any run of whitespace; an empty text gives an empty list, which is how a LAN without
// device hosts comes out.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// The process id keeps test processes that share the work folder apart, and the atomic counter
// keeps calls within one process apart, also from several threads. The third call with label "sim"
// in process 812 could give sim-812-3.out.
std::string OutputPath(const std::string& label, const char* suffix)
{
    static std::atomic<int> counter{0};
    return LanEnv::Get().WorkDir() + "/" + label + "-" + std::to_string(getpid()) + "-" +
           std::to_string(++counter) + suffix;
}

} // namespace

const LanEnv& LanEnv::Get()
{
    static std::once_flag once;
    static LanEnv env;
    static std::string failure;
    // The exception is caught inside the call and kept as text. If it left the lambda, call_once
    // would count as not done and the next Get would run it again on a half-filled env, appending
    // devices a second time. This way each later Get throws the same message.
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
            // The two lists are paired by position: the second name belongs to the second address.
            // Two names with one address is an error, while two empty lists pass and leave no
            // devices, so that Device(0) throws.
            if (names.size() != addresses.size())
                throw std::runtime_error("LAN harness: device namespaces and addresses do not match");
            for (std::size_t i = 0; i < names.size(); ++i)
                env.m_devices.push_back(Host{names[i], addresses[i]});
            env.m_farSubnet = Optional("NASSCOUT_LAN_FAR_SUBNET", "");
            // The far subnet decides whether there is a routed part. Once it is set, the router's
            // variables become mandatory; without it they are not looked at and HasFarLink stays
            // false.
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
    // Checked on each call, not just the first, so a partly filled env is never handed out.
    if (!failure.empty())
        throw std::runtime_error(failure);
    return env;
}

// Looks at the run id alone and never throws, so a test can ask before calling Get. Get may still
// fail afterwards if another variable is missing.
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
    // The path built in at compile time is only the fallback; without one the variable has to be
    // set.
    return Optional("NASSCOUT_SIM", NASSCOUT_SIM_PATH);
#else
    return Require("NASSCOUT_SIM");
#endif
}

std::string LanEnv::Address(int lastByte) const { return m_subnet + "." + std::to_string(lastByte); }

Process Spawn(const std::string& ns, const std::vector<std::string>& argv, const std::string& label)
{
    nasscout::test::ProcessOptions options;
    // Stdout and stderr get a file each, and the counter moves on for each, so the two names
    // differ in number as well as in suffix.
    options.netns = ns;
    options.stdoutPath = OutputPath(label, ".out");
    options.stderrPath = OutputPath(label, ".err");
    return nasscout::test::StartProcess(argv, options);
}

Process SpawnSimulator(const std::string& ns, const std::vector<std::string>& args, const std::string& label)
{
    std::vector<std::string> argv{LanEnv::Get().SimulatorPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    Process process = Spawn(ns, argv, label);
    // Waiting here lets a test send its first packet right after the call without racing the
    // simulator's start.
    if (!process.WaitForStderr("nasscout-sim: ready", Millis(10000)))
        throw std::runtime_error("nasscout-sim in " + ns + " did not get ready: " + process.Stderr());
    return process;
}

RunResult RunIn(const std::string& ns, const std::vector<std::string>& argv, Millis timeout)
{
    nasscout::test::ProcessOptions options;
    options.netns = ns;
    // One shared file keeps both streams together in the result.
    options.stdoutPath = options.stderrPath = OutputPath("run", ".log");
    RunResult result;
    {
        // The inner block ends the Process before the file is read, so a program that ran into the
        // timeout can no longer add to the output. Its status is then -1.
        Process process = nasscout::test::StartProcess(argv, options);
        result.status = process.Wait(timeout).value_or(-1);
    } // killed and reaped when it outlived the timeout
    result.output = nasscout::test::ReadFile(options.stdoutPath);
    unlink(options.stdoutPath.c_str());
    return result;
}

void WriteHostsFile(const std::string& content)
{
    const std::string& path = LanEnv::Get().HostsFile();
    // There is no O_CREAT: the hosts file must already exist, and its inode is kept. Empty content
    // leaves it empty.
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    std::size_t written = 0;
    // write may take only part of the text, so the loop goes on from the count reached so far. An
    // interrupted call is repeated; any other error, or a count of zero, gives up and leaves the
    // file partly written.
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
    // The length is passed along, so no terminator is needed. The change lasts beyond the call and
    // is seen by later tests in the same UTS namespace.
    if (sethostname(name.data(), name.size()) != 0)
        throw std::runtime_error("sethostname(" + name + "): " + std::strerror(errno));
}

void AddAddress(const std::string& ns, const std::string& cidr)
{
    std::vector<std::string> argv{nasscout::test::IpCommand()};
    if (!ns.empty())
        argv.insert(argv.end(), {"-n", ns});
    argv.insert(argv.end(), {"addr", "add", cidr, "dev", LanEnv::Get().Interface()});
    RunResult result = RunIn("", argv);
    if (result.status != 0)
        throw std::runtime_error("ip addr add " + cidr + " in " + (ns.empty() ? "the finder" : ns) +
                                 " failed: " + result.output);
}

} // namespace nasscout::lan
