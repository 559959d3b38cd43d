// The repeat rule: a message equal to the last one reported is dropped and
// makes the worker forget it, so a run of equal messages is reported every
// second time.
#include "SearchDeviceThread/SearchDeviceMulticastThread.h"
#include "SearchTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts the calls to ClearOldDeviceInfo, including those the base class makes itself through the
// virtual call, and still passes them on. Without the forwarding the last message would stay
// remembered and the repeat rule would behave differently.
class CountingWorker : public CSearchDeviceMulticastThread {
  public:
    void ClearOldDeviceInfo() override
    {
        ++clears;
        CSearchDeviceMulticastThread::ClearOldDeviceInfo();
    }
    int clears = 0;
};

// The tests depend on this text staying the same between deliveries, as a repeat is recognised by
// equal content.
const std::string kAlive =
    "NOTIFY * HTTP/1.1\r\nHOST: 239.143.255.250:1900\r\n"
    "LOCATION: http://10.231.0.20:80/desc.xml\r\nNT: upnp:rootdevice\r\nNTS: ssdp:alive\r\n"
    "SERVER: ZEXA/2.1, UPnP/1.0, ZORVA/nas-one/N2/fw-5.1\r\n"
    "USN: uuid:0011-2233::upnp:rootdevice\r\n\r\n";

// Copies the message into a new buffer with a zero behind it each time, so one delivery cannot
// alter the next.
void Deliver(CSearchDeviceMulticastThread& worker, const std::string& message)
{
    std::vector<char> buffer(message.begin(), message.end());
    buffer.push_back('\0');
    std::string from = "10.231.0.20";
    worker.HandleReceiveInfo(buffer.data(), static_cast<int>(message.size()), from);
}

// The first notice is reported and remembered, the second equals it and is dropped with one clear,
// and the third finds nothing remembered and is reported again.
TEST(MulticastRepeat, ThreeEqualNoticesReportFirstAndThird)
{
    searchtest::StartLog();
    searchtest::InstallRecorder();
    CountingWorker worker;

    for (int i = 0; i < 3; ++i)
        Deliver(worker, kAlive);

    std::vector<searchtest::Reported> reports = searchtest::Reports();
    ASSERT_EQ(2u, reports.size());
    EXPECT_TRUE(reports[0].record.compare(reports[1].record));
    EXPECT_EQ(2, reports[0].record.type);
    EXPECT_EQ(1, worker.clears);

    // The worker was not initialised, so its lines carry the port it has from the start, 1530.
    const std::string success = "SendThread 1530 : Handle Mulitcast Recive Information Success, type = 2 ";
    const std::string old =
        "SendThread 1530 : Handle Mulitcast Recive Information Fail : Old Device, type = 2 ";
    std::size_t first = searchtest::FindLog(success);
    std::size_t repeat = searchtest::FindLog(old);
    ASSERT_NE(std::string::npos, first);
    ASSERT_NE(std::string::npos, repeat);
    EXPECT_LT(first, repeat);
    // Starts at the drop's line, so the match must be the third notice and not the first.
    EXPECT_NE(std::string::npos, searchtest::FindLog(success, repeat));
    EXPECT_EQ(1u, searchtest::CountLog(old));
    EXPECT_EQ(3u, searchtest::CountLog("SendThread 1530 : Handle Mulitcast Recive Information  "));
}

TEST(MulticastRepeat, DifferentKindIsNoRepeat)
{
    searchtest::InstallRecorder();
    CountingWorker worker;
    std::string byebye = kAlive;
    // Replaces the 10 characters of "ssdp:alive", leaving the rest of the notice equal.
    byebye.replace(byebye.find("ssdp:alive"), 10, "ssdp:byebye");

    Deliver(worker, kAlive);
    Deliver(worker, byebye);
    // Equal to the first notice, but only the last one reported is compared, and that is the
    // byebye.
    Deliver(worker, kAlive);

    std::vector<searchtest::Reported> reports = searchtest::Reports();
    ASSERT_EQ(3u, reports.size());
    EXPECT_EQ(4, reports[1].record.type);
    EXPECT_EQ(0, worker.clears);
}

TEST(MulticastRepeat, ClearedWorkerReportsTheRepeat)
{
    searchtest::InstallRecorder();
    CountingWorker worker;
    Deliver(worker, kAlive);
    worker.ClearOldDeviceInfo(); // what a search does before it sends
    Deliver(worker, kAlive);
    EXPECT_EQ(2u, searchtest::Reports().size());
}

} // namespace
