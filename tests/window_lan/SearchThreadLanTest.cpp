// The window's sends run on its search thread. A kept search address of the
// window's own /24, where no host but the finder answers ARP: the kernel holds
// each datagram until ARP gives up, and once the socket's send buffer is full
// of them every send waits in sendto. The window's event loop runs on
// meanwhile, and closing the window ends the process within a bound; a call
// that outlasts the bound does not hold the stop.
// Offscreen; the countdown's ticks are stopped.
#include "../window/WindowHarness.h"
#include "LanEnv.h"
#include "SearchThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace nasscout::test {
namespace {

QString SilentSubnet() { return QString::fromStdString(lan::LanEnv::Get().Subnet() + ".0/24"); }

struct SweepingWindow {
    QTemporaryDir settings;
    TestResources resources;
    std::unique_ptr<StartedWindow> app;

    SweepingWindow()
    {
        EnsureApplication();
        app = std::make_unique<StartedWindow>(settings.filePath(QStringLiteral("nasscout.conf")));
        app->peer.mytimer().stop();
    }
    // The kept address searched now; returns once its sweep is under way.
    bool Sweep()
    {
        QString error;
        if (!app->peer.searchAddress(SilentSubnet(), error)) {
            std::fprintf(stderr, "%s\n", error.toStdString().c_str());
            return false;
        }
        // Kept: the round that Refresh starts sends it three times.
        app->window.onRefreash();
        return WaitUntil([this] { return app->peer.search().sent() > 0; });
    }
};

TEST(WindowSearchThreadInLan, GuiBlockedInSendtoWhileAKeptSubnetWaitsForArp)
{
    SweepingWindow window;
    std::atomic<int> ticks{0};
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&ticks] { ++ticks; });
    probe.start();
    ASSERT_TRUE(window.Sweep());
    // Three passes of 254 addresses: once the send buffer is full of datagrams
    // held for ARP, each send waits until ARP gives up on some (about 3 s). A
    // GUI thread that sent them would miss whole seconds of ticks. The seconds
    // are counted off the GUI thread, which a stall would stretch.
    std::vector<int> perSecond;
    std::atomic<bool> counted{false};
    std::thread counter([&] {
        for (int second = 0; second < 5; ++second) {
            const int before = ticks;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            perSecond.push_back(ticks - before);
        }
        counted = true;
    });
    const bool over = WaitUntil([&counted] { return counted.load(); }, 60000);
    counter.join();
    probe.stop();
    ASSERT_TRUE(over);
    for (std::size_t second = 0; second < perSecond.size(); ++second)
        EXPECT_GE(perSecond[second], 3) << "second " << second;
}

[[noreturn]] void SweepAndClose()
{
    SweepingWindow window;
    if (!window.Sweep())
        std::_Exit(3);
    // By then the sends wait in sendto (see above).
    QTimer::singleShot(1500, &window.app->window, [&window] {
        std::fprintf(stderr, "closing the window\n");
        window.app->window.close();
    });
    QApplication::exec();
    std::_Exit(0); // the window's closing should never get here
}

TEST(WindowSearchThreadInLan, CloseDuringAKeptSubnetSweepEndsTheProcessWithinABound)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EXIT(SweepAndClose(), ::testing::ExitedWithCode(1), "closing the window");
    // The search thread's bound is 5 s; the rest is the window's start in the child.
    EXPECT_LT(elapsed.elapsed(), 30000);
}

// A call that outlasts the bound: stop gives up at the bound instead of
// waiting on, and the thread, left to itself, ends once the call returns.
TEST(WindowSearchThreadInLan, StopGivesUpAtItsBoundWhileACallHoldsTheThread)
{
    auto thread = std::make_unique<SearchThread>(CDeviceSearchInterface::GetInstance(), std::string());
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto held = std::make_shared<int>(0); // freed with the request, after it ran
    const std::weak_ptr<int> request = held;
    thread->post([started, release, held = std::move(held)](nasscout::SearchSession&,
                                                            SearchThread::Clock::time_point) {
        *started = true;
        while (!*release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    ASSERT_TRUE(WaitUntil([&started] { return started->load(); }));
    EXPECT_FALSE(thread->stop(std::chrono::milliseconds(200)));
    thread.reset(); // not waited for again
    *release = true;
    EXPECT_TRUE(WaitUntil([&request] { return request.expired(); }));
}

} // namespace
} // namespace nasscout::test
