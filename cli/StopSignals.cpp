#include "StopSignals.h"

#include <sys/signalfd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace {

sigset_t g_Stop;
int g_nDescriptor = -1;

} // namespace

void BlockStopSignals()
{
    sigemptyset(&g_Stop);
    sigaddset(&g_Stop, SIGINT);
    sigaddset(&g_Stop, SIGTERM);
    // A blocked signal stays pending even when ignored: nohup's SIGHUP must
    // not be waited for.
    struct sigaction hangUp {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        sigaddset(&g_Stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &g_Stop, nullptr);
    if (g_nDescriptor < 0)
        g_nDescriptor = signalfd(-1, &g_Stop, SFD_NONBLOCK | SFD_CLOEXEC);
}

bool WaitForStopSignal(std::chrono::nanoseconds timeout)
{
    if (timeout.count() < 0)
        timeout = std::chrono::nanoseconds(0);
    struct timespec wait;
    wait.tv_sec = static_cast<time_t>(timeout.count() / 1000000000);
    wait.tv_nsec = static_cast<long>(timeout.count() % 1000000000);
    for (;;) {
        int signal = sigtimedwait(&g_Stop, nullptr, &wait);
        if (signal > 0)
            return true;
        if (signal < 0 && errno == EINTR)
            continue; // another signal; the wait is short enough to restart whole
        return false;
    }
}

int StopSignalDescriptor() { return g_nDescriptor; }

void BlockBrokenPipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}
