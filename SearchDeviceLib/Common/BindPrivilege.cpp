#include "BindPrivilege.h"

#include <dirent.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Capabilities belong to threads, not to the process: capset changes the
// calling thread only, and the threads that Qt, Boost or a front end started
// before keep theirs. Debian 12's libpsx reaches only threads made through its
// pthread_create wrapper, which threads made inside shared libraries bypass,
// and libcap-ng applies to the calling thread alone. So each other thread is
// asked, through a signal whose handler clears its own sets with a raw capset
// (async-signal-safe), and the kernel's view of every thread decides when it
// is done, as glibc's setuid reaches all threads.

namespace SearchDevicePrivilege {
namespace {

using Clock = std::chrono::steady_clock;

const std::chrono::milliseconds kDropLimit(2000);
// A thread that still shows capabilities this long after its signal gets
// another (its id may have been taken by a new thread meanwhile).
const std::chrono::milliseconds kResignalAfter(200);
// How long threads that block the signal are waited for once no other is
// left: pthread_create blocks every signal for a moment; a sanitizer
// runtime's own thread blocks them for good.
const std::chrono::milliseconds kBlockedGrace(200);

int DropSignal() { return SIGRTMIN + 5; }

// Handlers that ran for our signal: a scan during which none ran, and which
// found every thread empty, cannot have missed a thread being made with
// capabilities (its maker would have shown them, or run the handler).
std::atomic<unsigned long> g_handled{0};
struct sigaction g_previous;

void ClearOwnCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    syscall(SYS_capset, &header, none);
}

void OnDropSignal(int signal, siginfo_t* info, void* context)
{
    const int saved = errno;
    if (info != nullptr && info->si_code == SI_TKILL && info->si_pid == getpid()) {
        ClearOwnCapabilities();
        g_handled.fetch_add(1);
    } else if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
        g_previous.sa_sigaction(signal, info, context);
    } else if ((g_previous.sa_flags & SA_SIGINFO) == 0 && g_previous.sa_handler != SIG_DFL &&
               g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
    }
    errno = saved;
}

// Stays installed for good: a signal still queued for a thread when the drop
// ends must find it, not the default action (which ends the process).
bool InstallHandler(std::string& failure)
{
    static bool installed = false;
    if (installed)
        return true;
    struct sigaction action {};
    action.sa_sigaction = OnDropSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    if (sigaction(DropSignal(), &action, &g_previous) != 0) {
        failure = std::string("cannot install the signal handler: ") + std::strerror(errno);
        return false;
    }
    installed = true;
    return true;
}

bool OwnThreadMayBind()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned bit = CAP_NET_BIND_SERVICE;
    return (data[bit / 32].permitted & (1u << (bit % 32))) != 0;
}

bool AnyRootId()
{
    uid_t real = 0, effective = 0, saved = 0;
    if (getresuid(&real, &effective, &saved) != 0)
        return true;
    return real == 0 || effective == 0 || saved == 0;
}

std::vector<pid_t> Threads()
{
    std::vector<pid_t> threads;
    DIR* directory = opendir("/proc/self/task");
    if (directory == nullptr)
        return threads;
    while (dirent* entry = readdir(directory)) {
        const long tid = std::strtol(entry->d_name, nullptr, 10);
        if (tid > 0)
            threads.push_back(static_cast<pid_t>(tid));
    }
    closedir(directory);
    return threads;
}

struct ThreadState {
    bool gone = true;
    bool holds = false;
    bool deaf = false; // blocks our signal: its handler cannot run there now
    std::string sets;  // the capability and blocked-signal lines, for a failure
};

// What the kernel shows of one thread's capabilities.
ThreadState ReadThread(pid_t tid)
{
    ThreadState state;
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        const bool capability = line.rfind("Cap", 0) == 0 && line.rfind("CapBnd", 0) != 0;
        if (!capability && line.rfind("SigBlk", 0) != 0)
            continue;
        state.gone = false;
        state.sets += (state.sets.empty() ? "" : " ") + line;
        const std::string::size_type colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const unsigned long long bits = std::strtoull(line.c_str() + colon + 1, nullptr, 16);
        if (capability && bits != 0)
            state.holds = true;
        // Bit n - 1 is signal n.
        if (!capability && ((bits >> (DropSignal() - 1)) & 1) != 0)
            state.deaf = true;
    }
    for (char& c : state.sets)
        if (c == '\t')
            c = ' ';
    return state;
}

} // namespace

DropResult DropBindPrivilege(std::string& failure)
{
    static std::mutex one;
    std::lock_guard<std::mutex> lock(one);
    failure.clear();
    if (AnyRootId() || !OwnThreadMayBind())
        return DropResult::NotHeld;
    if (!InstallHandler(failure))
        return DropResult::Failed;
    ClearOwnCapabilities();

    const pid_t process = getpid();
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    std::map<pid_t, Clock::time_point> signalled;
    const Clock::time_point deadline = Clock::now() + kDropLimit;
    Clock::time_point onlyBlocked{}; // since when only blocking threads hold any
    for (;;) {
        const unsigned long handledBefore = g_handled.load();
        std::vector<std::string> holding;
        bool waiting = false; // for a thread that can still take the signal
        for (pid_t tid : Threads()) {
            const ThreadState state = ReadThread(tid);
            if (state.gone || !state.holds)
                continue;
            holding.push_back("thread " + std::to_string(tid) + (state.deaf ? " blocks the signal: " : ": ") +
                              state.sets);
            // One that blocks the signal gets it when it unblocks.
            waiting = waiting || !state.deaf;
            if (tid == self) {
                ClearOwnCapabilities();
                continue;
            }
            const Clock::time_point now = Clock::now();
            auto sent = signalled.find(tid);
            if (sent != signalled.end() && now - sent->second < kResignalAfter)
                continue;
            signalled[tid] = now;
            syscall(SYS_tgkill, process, tid, DropSignal()); // a thread gone meanwhile: ESRCH
        }
        const bool settled = g_handled.load() == handledBefore;
        if (holding.empty() && settled)
            return DropResult::Dropped;
        const Clock::time_point now = Clock::now();
        if (waiting || !settled)
            onlyBlocked = Clock::time_point{};
        else if (onlyBlocked == Clock::time_point{})
            onlyBlocked = now;
        const bool givenUp = onlyBlocked != Clock::time_point{} && now - onlyBlocked >= kBlockedGrace;
        if (givenUp || now >= deadline) {
            failure.clear();
            for (const std::string& thread : holding)
                failure += (failure.empty() ? "" : "; ") + thread;
            if (failure.empty())
                failure = "threads kept changing";
            return DropResult::Failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace SearchDevicePrivilege
