// The checks run before a search, in the test's own network namespace.
#include "SearchPreflight.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using nasscout::CheckSearchReadiness;

namespace {

// Binds the port on all local addresses, which is what the zeroed address means, and without
// sharing options. Returns -1 when the bind fails; otherwise the caller owns the descriptor.
int BoundSocket(int port)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A default route covers both the broadcast and the group address, so the route checks have
// nothing to report. With replace, a route that already exists is no error.
void AddDefaultRoute() { ASSERT_EQ(0, std::system("ip route replace default dev lo")); }

} // namespace

TEST(Preflight, LoopbackOnlyHasNoRouteForEitherProtocol)
{
    std::vector<std::string> lines = CheckSearchReadiness();
    ASSERT_EQ(2u, lines.size());
    // A find result of 0 means the line begins with this text; what follows it is left open.
    EXPECT_EQ(0u, lines[0].find("No network route for 255.255.255.255: broadcast discovery")) << lines[0];
    EXPECT_EQ(0u, lines[1].find("No network route for 239.143.255.250: multicast discovery")) << lines[1];
}

TEST(Preflight, NothingToSayWithPortsFreeAndARoute)
{
    AddDefaultRoute();
    EXPECT_TRUE(CheckSearchReadiness().empty());
}

TEST(Preflight, PortInUseNamesTheProcessHoldingIt)
{
    AddDefaultRoute();
    // The child reports through the pipe once it has tried to bind, so the parent does not look
    // for the holder too early.
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    pid_t child = fork();
    if (child == 0) {
        int fd = BoundSocket(1900);
        char ok = fd >= 0 ? '1' : '0';
        (void)!write(ready[1], &ok, 1);
        // Keeps the child alive, and the port with it, until the parent kills it.
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(1, read(ready[0], &ok, 1));
    ASSERT_EQ('1', ok);

    nasscout::PortHolder holder;
    EXPECT_TRUE(nasscout::FindUdpPortHolder(1900, holder));
    EXPECT_EQ(child, holder.pid);
    std::vector<std::string> lines = CheckSearchReadiness();
    // The child is killed and reaped before the next ASSERT, which could leave the test early with
    // the child still paused.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    ASSERT_EQ(1u, lines.size());
    std::string expected =
        "UDP port 1900 is in use by " + holder.name + " (pid " + std::to_string(child) + ")";
    EXPECT_EQ(0u, lines[0].find(expected)) << lines[0];
    EXPECT_FALSE(holder.name.empty());
}

TEST(Preflight, OrdinaryUserIsToldHowToGetPort67)
{
    AddDefaultRoute();
    int report[2];
    ASSERT_EQ(0, pipe(report));
    pid_t child = fork();
    if (child == 0) {
        // The group has to change first, since after setuid the process may no longer change it.
        // Exit code 3 tells the parent to skip the test.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        std::string all;
        for (const std::string& line : CheckSearchReadiness())
            all += line + "\n";
        (void)!write(report[1], all.data(), all.size());
        _exit(0);
    }
    // Without this the parent would hold a write end itself and the read loop would never see the
    // end of the data.
    close(report[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(report[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "cannot become an ordinary user here";
    // The hint names this very program, as the command to paste.
    char self[4096] = {};
    // readlink adds no terminator; the zeroed buffer and the size less one provide it.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // Compares the whole output, so any further line from the checks fails the test too.
    EXPECT_EQ(std::string("UDP port 67 refused (Permission denied): broadcast discovery is off; give the "
                          "executable the capability (sudo setcap cap_net_bind_service+ep ") +
                  self + ") or run it as root.\n",
              text);
}
