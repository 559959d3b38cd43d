// The registry's changes on their way to the window's thread: those made
// between two turns of its event loop arrive as one burst, in their order,
// and none reach a queue that is gone.
#include "WindowHarness.h"

#include "ChangeQueue.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nasscout::test {
namespace {

TEST(ChangeQueue, ChangesBetweenTwoTurnsArriveAsOneBurstInTheirOrder)
{
    EnsureApplication();
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.ClearDeviceList();
    std::vector<std::vector<DeviceChange>> bursts;
    {
        ChangeQueue queue;
        QObject::connect(&queue, &ChangeQueue::arrived,
                         [&bursts](const std::vector<DeviceChange>& changes) { bursts.push_back(changes); });
        queue.listen(registry);
        // A receive thread of its own; this thread's loop does not turn meanwhile.
        Feed({MakeRecord("10.231.0.21", "a", "NS-1"), MakeRecord("10.231.0.22", "b", "NS-1"),
              MakeRecord("10.231.0.21", "a2", "NS-1")});
        ASSERT_TRUE(WaitUntil([&bursts] { return !bursts.empty(); }));
        QCoreApplication::processEvents();
        ASSERT_EQ(bursts.size(), 1u);
        std::vector<std::string> seen;
        for (const DeviceChange& change : bursts.front())
            seen.push_back(std::string(change.record.ip) + "/" + change.record.host);
        EXPECT_EQ(seen, (std::vector<std::string>{"10.231.0.21/a", "10.231.0.22/b", "10.231.0.21/a2"}));
    }
    // The listener went with the queue: nothing reports to it any more.
    Feed({MakeRecord("10.231.0.23", "c", "NS-1")});
    QCoreApplication::processEvents();
    EXPECT_EQ(bursts.size(), 1u);
    registry.ClearDeviceList();
}

} // namespace
} // namespace nasscout::test
