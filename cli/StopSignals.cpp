#include "StopSignals.h"

#include <cerrno>
#include <csignal>
#include <ctime>

namespace {

sigset_t StopSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

void BlockStopSignals()
{
    sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool WaitForStopSignal(std::chrono::nanoseconds timeout)
{
    if (timeout.count() < 0)
        timeout = std::chrono::nanoseconds(0);
    sigset_t set = StopSet();
    struct timespec wait;
    wait.tv_sec = static_cast<time_t>(timeout.count() / 1000000000);
    wait.tv_nsec = static_cast<long>(timeout.count() % 1000000000);
    for (;;) {
        int signal = sigtimedwait(&set, nullptr, &wait);
        if (signal == SIGINT || signal == SIGTERM)
            return true;
        if (signal < 0 && errno == EINTR)
            continue; // another signal; the wait is short enough to restart whole
        return false;
    }
}
