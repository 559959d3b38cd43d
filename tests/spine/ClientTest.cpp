// The search client: its worker table, the order of a search, and stopping.
#include "LogMessages.h"
#include "RecordingWorker.h"

#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceOpt.h"
#include "SearchDeviceThread/SearchDeviceBroadcastThread.h"
#include "SearchDeviceThread/SearchDeviceMulticastThread.h"

#include <boost/asio.hpp>
#include <gtest/gtest.h>

#include <cstring>

using boost::asio::ip::udp;
using nasscout::test::TempDir;

namespace {

// The tests here judge the table, the recorded calls and the log, so reported devices can be
// dropped.
int IgnoringCallback(void*, int) { return 0; }

// Opens a log in a directory of its own for each test. The directory object is a member and
// therefore outlives TearDown, which ends the log first.
class Client : public ::testing::Test {
  protected:
    void SetUp() override { SearchDeviceShowLog::io_log_init(true, dir.prefix().c_str()); }
    void TearDown() override { SearchDeviceShowLog::io_log_init(false, nullptr); }

    // Each test runs in a process of its own, so the table starts empty.
    static RecordingWorker* AddRow(const std::string& name, int port, bool start)
    {
        RecordingWorker* worker = new RecordingWorker(name);
        // Without a start the worker has no socket or receive thread and merely records what the
        // client calls on it. With one, the bind is attempted before the row enters the table.
        if (start)
            worker->InitSearchThread(nullptr, port, false);
        IPANDSEARCHTHREAD row;
        row.setvalue("", worker);
        CSearchDeviceClient::m_vSearchDeviceThread.push_back(row);
        return worker;
    }

    // Opens the probe socket first and binds it separately with an error code, so a taken port
    // gives false and not an exception. The probe closes on return and leaves the port as it found
    // it.
    static bool PortIsFree(int port)
    {
        boost::asio::io_context io;
        udp::socket socket(io, udp::v4());
        boost::system::error_code ec;
        socket.bind(udp::endpoint(udp::v4(), static_cast<unsigned short>(port)), ec);
        return !ec;
    }

    TempDir dir;
};

} // namespace

// The position of the two rows matters, since searches and stops walk the table in order. No
// assertion asks for an open socket: port 67 is below 1024, where Linux normally wants privileges
// for a bind.
TEST_F(Client, InitialisingWithoutPerAddressWorkersMakesTheTwoFixedRows)
{
    ASSERT_EQ(0, CSearchDeviceClient::InitSocketThread(&IgnoringCallback, false));
    const auto& table = CSearchDeviceClient::m_vSearchDeviceThread;
    ASSERT_EQ(2u, table.size());
    EXPECT_EQ("", table[0].strLocalIP);
    EXPECT_NE(nullptr, dynamic_cast<CSearchDeviceBroadcastThread*>(table[0].pSearchThread));
    EXPECT_EQ(67, table[0].pSearchThread->LocalPort());
    EXPECT_FALSE(table[0].pSearchThread->RetryOnError());
    EXPECT_EQ("", table[1].strLocalIP);
    EXPECT_NE(nullptr, dynamic_cast<CSearchDeviceMulticastThread*>(table[1].pSearchThread));
    EXPECT_EQ(1900, table[1].pSearchThread->LocalPort());
    EXPECT_TRUE(table[1].pSearchThread->RetryOnError());
    EXPECT_EQ(1530, CSearchDeviceClient::m_nPort);
    EXPECT_FALSE(CSearchDeviceClient::m_bMulitIP);
    // Stops the workers while the log they write to is still open; TearDown closes it next.
    CSearchDeviceClient::ExitSocketThread();
}

// The rows are never started, so nothing goes on the network and the recorded calls come from this
// thread alone.
TEST_F(Client, SearchClearsThenSendsRowByRowWithTheDefaultOrTheCallersRequest)
{
    RecordingWorker* broadcast = AddRow("broadcast", 0, false);
    RecordingWorker* multicast = AddRow("multicast", 0, false);

    EXPECT_EQ(0, SendMessageToDevice(nullptr));
    // Each row is cleared directly before its own send, not all rows first. A record remembered
    // from an earlier search is thus gone before answers to this one can arrive.
    std::vector<std::string> expected = {"clear broadcast", "send broadcast", "clear multicast",
                                         "send multicast"};
    EXPECT_EQ(expected, RecordingWorker::Events());
    dhcppacket defaultRequest;
    InitDefaultSearchPacket(defaultRequest);
    ASSERT_EQ(1u, broadcast->Sent().size());
    // Sent() returns a copy by value, so the pointer into it is good only until the end of this
    // statement.
    EXPECT_EQ(0, std::memcmp(&defaultRequest, &broadcast->Sent()[0], sizeof defaultRequest));
    EXPECT_EQ(0, std::memcmp(&defaultRequest, &multicast->Sent()[0], sizeof defaultRequest));

    // No byte of the default request is 0x5A, so any default byte mixed into the caller's packet
    // would show. Index 1 below is the second search; index 0 still holds the first.
    dhcppacket own;
    std::memset(&own, 0x5A, sizeof own);
    EXPECT_EQ(0, SendMessageToDevice(&own));
    ASSERT_EQ(2u, multicast->Sent().size());
    EXPECT_EQ(0, std::memcmp(&own, &broadcast->Sent()[1], sizeof own));
    EXPECT_EQ(0, std::memcmp(&own, &multicast->Sent()[1], sizeof own));

    // One line per search, although each search went to two rows.
    std::vector<std::string> log = LogMessages();
    EXPECT_EQ(1u, CountOf(log, "SendMessage : pdhcp is NULL "));
    EXPECT_EQ(1u, CountOf(log, "SendMessage : pdhcp is not NULL "));
}

// Uses two workers with real sockets and threads, and reads the order of events from the log.
TEST_F(Client, StoppingEndsEveryReceiveThreadAndReleasesThePortsAndTwiceIsHarmless)
{
    RecordingWorker* first = AddRow("first", 41010, true);
    RecordingWorker* second = AddRow("second", 41011, true);
    // Both threads are blocked in their receive before the stop.
    ASSERT_TRUE(nasscout::test::WaitUntil([] {
        std::vector<std::string> log = LogMessages();
        return CountOf(log, "SendThread 41010 : Wait Reciver Socket Protocol Info  ") == 1 &&
               CountOf(log, "SendThread 41011 : Wait Reciver Socket Protocol Info  ") == 1;
    }));

    // Nothing waits after this call, so it may return only once the receive threads have ended and
    // the sockets are closed. The workers themselves must outlive it, because they are queried
    // next and stopped again below.
    CSearchDeviceClient::ExitSocketThread();
    EXPECT_FALSE(first->Receiving());
    EXPECT_FALSE(second->Receiving());
    EXPECT_FALSE(first->SocketOpen());
    EXPECT_TRUE(PortIsFree(41010));
    EXPECT_TRUE(PortIsFree(41011));

    std::vector<std::string> log = LogMessages();
    std::ptrdiff_t firstExit = IndexOf(log, "SendThread 41010 : Exit Search Device Tread , bExitSock : 1  ");
    std::ptrdiff_t secondExit = IndexOf(log, "SendThread 41011 : Exit Search Device Tread , bExitSock : 1  ");
    // These must be assertions that end the test: a missing line gives -1, which would turn into a
    // huge start offset in the casts below.
    ASSERT_GE(firstExit, 0);
    ASSERT_GT(secondExit, firstExit);
    // Each woken receive thread writes one more line, after its worker's exit line.
    EXPECT_GE(IndexOf(log, "SendThread 41010 : Reciver Socket Protocol Info  ",
                      static_cast<std::size_t>(firstExit)),
              0);
    EXPECT_GE(IndexOf(log, "SendThread 41011 : Reciver Socket Protocol Info  ",
                      static_cast<std::size_t>(secondExit)),
              0);

    // The second stop writes each worker's exit line again, hence two, but finds no blocked
    // receive to wake, so the line of the woken thread stays at one.
    CSearchDeviceClient::ExitSocketThread();
    log = LogMessages();
    EXPECT_EQ(2u, CountOf(log, "SendThread 41010 : Exit Search Device Tread , bExitSock : 1  "));
    EXPECT_EQ(2u, CountOf(log, "SendThread 41011 : Exit Search Device Tread , bExitSock : 1  "));
    EXPECT_EQ(1u, CountOf(log, "SendThread 41010 : Reciver Socket Protocol Info  "));
}

// A failed bind must not drop the row or make the client skip it.
TEST_F(Client, WorkerWhosePortIsTakenStaysInTheTableAndStillGetsSearchesAndItsExitLine)
{
    boost::asio::io_context io;
    // Holds the port for the whole test, so the worker's bind is bound to fail.
    udp::socket holder(io, udp::endpoint(udp::v4(), 41020));
    RecordingWorker* blocked = AddRow("blocked", 41020, true);
    EXPECT_FALSE(blocked->SocketOpen());
    EXPECT_FALSE(blocked->Receiving());

    SendMessageToDevice(nullptr);
    // The recording override needs no socket, so this shows that the client calls the row even
    // though its socket is closed.
    EXPECT_EQ(1u, blocked->Sent().size());
    CSearchDeviceClient::ExitSocketThread();

    std::vector<std::string> log = LogMessages();
    EXPECT_EQ(
        1u,
        CountOf(
            log,
            "SendThread 41020 : Create Search Device Work Thread Error : bind: Address already in use   "));
    EXPECT_EQ(1u, CountOf(log, "SendThread 41020 : Exit Search Device Tread , bExitSock : 1  "));
    // The begin line is missing because the work thread was never started.
    EXPECT_EQ(-1, IndexOf(log, "SendThread 41020 : Begin Search Device Work Thread  "));
}

// The log must be closed last, or the workers' exit lines would be lost.
TEST_F(Client, LibraryExitWritesTheWorkersLinesBeforeTheExitBanner)
{
    search_dll_init(&IgnoringCallback, true, dir.prefix().c_str(), false);
    search_dll_exit();
    std::vector<std::string> log = LogMessages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("------Exit Log System-------", log.back());
    EXPECT_EQ(1u, CountOf(log, "------Exit Log System-------"));
    // IndexOf gives -1 for a missing line, which also lies below the banner; the last check
    // therefore asks that the line for 1900 exists.
    std::ptrdiff_t banner = static_cast<std::ptrdiff_t>(log.size()) - 1;
    EXPECT_LT(IndexOf(log, "SendThread 67 : Exit Search Device Tread , bExitSock : 1  "), banner);
    EXPECT_LT(IndexOf(log, "SendThread 1900 : Exit Search Device Tread , bExitSock : 1  "), banner);
    EXPECT_GE(IndexOf(log, "SendThread 1900 : Exit Search Device Tread , bExitSock : 1  "), 0);
}
