// The search library started, stopped and started again in one process, as an
// ordinary user whose copy of this program has the capability for port 67:
//   bind-privilege-probe LOG_PREFIX
// A thread of its own runs before the library starts, as a front end's do.
// After the first start it searches until a broadcast answer came (port 67 was
// bound), says "probe: found" on stderr and waits for SIGUSR1; then it stops
// the library, starts it again with the log at LOG_PREFIX and prints, each line
// beginning "probe: ", what the preflight says and the broadcast worker's log
// lines of that start. Exit status 0, or 1 when nothing answered within 10 s.
#include "SearchDeviceOpt.h"
#include "SearchPreflight.h"
#include "ShowLog/ShowLog.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::atomic<bool> g_broadcastAnswer{false};

int OnDevice(void*, int localPort)
{
    if (localPort == 67)
        g_broadcastAnswer = true;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: bind-privilege-probe LOG_PREFIX\n", stderr);
        return 2;
    }
    // Blocked before any thread starts, so that only the wait below takes it.
    sigset_t go;
    sigemptyset(&go);
    sigaddset(&go, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &go, nullptr);

    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    std::thread bystander([&] {
        std::unique_lock<std::mutex> hold(lock);
        wake.wait(hold, [&] { return done; });
    });
    const auto end = [&] {
        {
            std::lock_guard<std::mutex> hold(lock);
            done = true;
        }
        wake.notify_all();
        bystander.join();
    };

    search_dll_init(OnDevice, false, nullptr, false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!g_broadcastAnswer && std::chrono::steady_clock::now() < deadline) {
        SendMessageToDevice(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (!g_broadcastAnswer) {
        std::fputs("probe: nothing found\n", stderr);
        search_dll_exit();
        end();
        return 1;
    }
    std::fputs("probe: found\n", stderr);
    int signal = 0;
    sigwait(&go, &signal);

    search_dll_exit();
    for (const std::string& line : nasscout::CheckSearchReadiness())
        std::fprintf(stderr, "probe: preflight: %s\n", line.c_str());
    search_dll_init(OnDevice, true, argv[1], false);
    // The log's lines wait in its buffer until a flush.
    SearchDeviceShowLog::io_log_flush();
    std::ifstream log(SearchDeviceShowLog::io_log_file_path());
    std::string line;
    while (std::getline(log, line))
        if (line.find("SendThread 67 : Create") != std::string::npos)
            std::fprintf(stderr, "probe: log: %s\n", line.c_str());
    search_dll_exit();
    end();
    return 0;
}
