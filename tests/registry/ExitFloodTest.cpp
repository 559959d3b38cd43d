// A process that ends with exit() while answers pour in on several threads
// must end with the status it asked for: nothing those threads touch may be
// torn down by static destruction.
#include "DeviceSearchInterface.h"
#include "RecordBuilder.h"
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::atomic<long> g_Forwarded{0};

int CountForwarded(void* record, int port)
{
    (void)record;
    (void)port;
    ++g_Forwarded;
    return 0;
}

// Broadcast replies to the library's own broadcast port, from a socket of this thread.
void SendReplies(int sender)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(67);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (unsigned n = 0;; ++n) {
        dhcppacket reply;
        std::memset(&reply, 0, sizeof reply);
        reply.op = 12;
        reply.type = 1;
        std::snprintf(reply.text, sizeof reply.text, "id=flood%d-%u&host=nas%u&vendor=zorva&product=NX",
                      sender, n % 50, n % 50);
        sendto(fd, &reply, sizeof reply, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

// Records handed over the way a receive thread hands them: through the result lock.
void HandOverRecords(int thread)
{
    for (unsigned n = 0;; ++n) {
        std::string ip = "10.231." + std::to_string(thread) + "." + std::to_string(n % 40);
        deviceinfo record = MakeRecord({("id" + ip).c_str(), ip.c_str(), "nas", n % 3 ? "zorva" : "other",
                                        n % 7 == 0 ? 4 : 1 + static_cast<int>(n % 2)});
        CSearchDeviceClient::HandleDeviceMessage(&record, sizeof record, 1530 + thread);
    }
}

void TakeSnapshots()
{
    std::vector<deviceinfo> snapshot;
    for (;;)
        CDeviceSearchInterface::GetInstance().GetDeviceList(snapshot);
}

// Registered before anything the library creates, so it runs after their
// static destructors: the flood then keeps going against whatever exit tore down.
void LingerAtExit()
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    while (std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

[[noreturn]] void FloodAndExit(int status, int run, int errorOutput)
{
    std::atexit(LingerAtExit);
    // The registry prints a line per record; that is not what this test looks at.
    // Standard error is: a sanitizer's report during exit does not always change the status.
    int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(errorOutput, STDERR_FILENO) < 0)
        _exit(99);
    CDeviceSearchInterface::GetInstance().DeviceSearchDllInit(&CountForwarded, false, nullptr, true);
    CDeviceSearchInterface::GetInstance().SendSearchDeviceCommand(nullptr);
    for (int i = 0; i < 3; ++i) {
        std::thread(SendReplies, i).detach();
        std::thread(HandOverRecords, i).detach();
    }
    std::thread(TakeSnapshots).detach();
    // Let the flood build up; the delay varies so exit meets it at different points.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5 + (run * 7) % 40);
    while (std::chrono::steady_clock::now() < until || g_Forwarded.load() == 0)
        std::this_thread::yield();
    std::exit(status);
}

// Waits for the child at most the given time; kills it when it hangs.
bool WaitBounded(pid_t child, int* status, std::chrono::seconds limit)
{
    if (nasscout::test::WaitUntil([&] { return waitpid(child, status, WNOHANG) == child; }, limit))
        return true;
    kill(child, SIGKILL);
    waitpid(child, status, 0);
    return false;
}

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

TEST(ExitUnderFlood, ExitStatusIsTheOneAskedFor)
{
    const int kRuns = 16;
    for (int run = 0; run < kRuns; ++run) {
        const int wanted = 3 + run % 50;
        FILE* errors = std::tmpfile();
        ASSERT_NE(nullptr, errors);
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0) << std::strerror(errno);
        if (child == 0)
            FloodAndExit(wanted, run, fileno(errors));
        int status = 0;
        bool ended = WaitBounded(child, &status, std::chrono::seconds(30));
        std::string errorText = ReadAll(fileno(errors));
        std::fclose(errors);
        ASSERT_TRUE(ended) << "run " << run << " hung";
        ASSERT_EQ("", errorText) << "run " << run;
        ASSERT_TRUE(WIFEXITED(status))
            << "run " << run << " ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        ASSERT_EQ(wanted, WEXITSTATUS(status)) << "run " << run;
    }
}

} // namespace
