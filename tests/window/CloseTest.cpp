// Closing the window ends the process at once with status 1, also while the
// library keeps handing answers over. Each case runs in a child process.
#include "WindowHarness.h"

#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace nasscout::test {
namespace {

// Broadcast replies to the library's port 67 on loopback, in this namespace only.
void SendReplyOnLoopback(int fd, int n)
{
    unsigned char reply[148] = {0x0C, 0x01};
    std::snprintf(reinterpret_cast<char*>(reply + 20), 128, "id=dev%d&host=nas%d&vendor=ZORVA&product=NS", n,
                  n);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(67);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// Keeps answers arriving until the process ends: in-process through the
// registry's callback, and as datagrams to the library's sockets.
void StartAnswering()
{
    std::thread([] {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        for (int n = 0;; ++n) {
            char ip[32];
            std::snprintf(ip, sizeof ip, "10.231.%d.%d", (n / 200) % 200, n % 200 + 1);
            deviceinfo record = MakeRecord(ip, "nas", "NS-1", n % 2 ? "ZORVA" : "NEBRO5", n % 5 == 4 ? 4 : 1);
            CDeviceSearchInterface::SearchDeviceRecallHandle(&record, 1900);
            if (fd >= 0)
                SendReplyOnLoopback(fd, n);
            usleep(500);
        }
    }).detach();
}

[[noreturn]] void RunWindowAndClose(int ticksBeforeClose)
{
    EnsureApplication();
    QTemporaryDir settings;
    TestResources resources;
    auto app = std::make_unique<StartedWindow>(settings.filePath(QStringLiteral("nasscout.conf")));
    app->window.show();
    StartAnswering();
    MainWindow* controller = &app->window;
    QMainWindow* window = &app->window;
    QTimer::singleShot(100, window, [controller, window, ticksBeforeClose] {
        for (int i = 0; i < ticksBeforeClose; ++i)
            controller->getDeviceList();
        std::fprintf(stderr, "closing the window\n");
        window->close();
    });
    QApplication::exec();
    std::_Exit(0); // the window's closing should never get here
}

class CloseTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(CloseTest, ClosingTheWindowEndsTheProcessWithStatusOne)
{
    EXPECT_EXIT(RunWindowAndClose(GetParam()), ::testing::ExitedWithCode(1), "closing the window");
}

// During the countdown, and once it is over.
INSTANTIATE_TEST_SUITE_P(States, CloseTest, ::testing::Values(3, 13));

} // namespace
} // namespace nasscout::test
