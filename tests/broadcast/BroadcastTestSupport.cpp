/*
 * Gives the broadcast tests a log to read, a record of what the worker reports, hand-made reply
 * datagrams and a look at the kernel's socket table. ScratchLog points the process-wide search log
 * at a fresh directory and reads the file back for each query. Results installs KeepResult as the
 * client's callback; what it receives goes into lists shared by the whole process and guarded by
 * one mutex, because reports may come from a receive thread while the test reads. Both must
 * therefore exist before the worker acts, and only one of each should be in use at a time.
 */
#include "BroadcastTestSupport.h"

#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchLog.h"
#include "ShowLog/ShowLog.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace broadcast_test {
namespace {

// Guards both lists below. They grow together under one lock, so equal indexes belong to the same
// report.
std::mutex g_resultsMutex;
std::vector<deviceinfo> g_records;
std::vector<int> g_ports;

// Copies the whole record before taking the lock, so nothing here depends on the caller's buffer
// after the return. The record must point to at least sizeof(deviceinfo) bytes.
int KeepResult(void* record, int port)
{
    deviceinfo copy;
    std::memcpy(static_cast<void*>(&copy), record, sizeof copy);
    std::lock_guard<std::mutex> lock(g_resultsMutex);
    g_records.push_back(copy);
    g_ports.push_back(port);
    return 0;
}

} // namespace

ScratchLog::ScratchLog()
{
    char pattern[] = "/tmp/nasscout-broadcast-XXXXXX";
    const char* dir = mkdtemp(pattern);
    // On failure m_dir stays empty and the log is not switched on; the destructor then skips
    // removing the directory.
    if (dir == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    m_dir = dir;
    std::string prefix = m_dir + "/";
    EXPECT_EQ(1, SearchDeviceShowLog::io_log_init(true, prefix.c_str()));
}

ScratchLog::~ScratchLog()
{
    // The path is fetched while the log is still on, and the file goes before its directory,
    // because remove() fails on a directory that is not empty.
    std::string path = SearchDeviceShowLog::io_log_file_path();
    SearchDeviceShowLog::io_log_init(false, nullptr);
    if (!path.empty())
        std::remove(path.c_str());
    if (!m_dir.empty())
        std::remove(m_dir.c_str());
}

std::vector<std::string> ScratchLog::Messages() const
{
    SearchDeviceShowLog::io_log_flush(); // lines may still wait for their batch
    return nasscout::test::SearchLogMessages(
        nasscout::test::ReadFile(SearchDeviceShowLog::io_log_file_path()));
}

std::vector<std::string> ScratchLog::MessagesStartingWith(const std::string& prefix) const
{
    std::vector<std::string> matching;
    for (const std::string& message : Messages())
        if (message.compare(0, prefix.size(), prefix) == 0)
            matching.push_back(message);
    return matching;
}

// Matches a whole message, trailing spaces included; use MessagesStartingWith for a part.
bool ScratchLog::Contains(const std::string& message) const
{
    std::vector<std::string> messages = Messages();
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

// Each poll flushes the log and reads the entire file again, so lines still waiting in a batch are
// seen too.
bool ScratchLog::WaitFor(const std::string& message, std::chrono::milliseconds timeout) const
{
    return nasscout::test::WaitUntil([&] { return Contains(message); }, timeout);
}

// Empties what an earlier test left behind, as the lists outlive every Results object.
Results::Results()
{
    std::lock_guard<std::mutex> lock(g_resultsMutex);
    g_records.clear();
    g_ports.clear();
    CSearchDeviceClient::SetResultCallback(&KeepResult);
}

// The copy is made while the lock is held, so the caller can walk it while new reports arrive.
std::vector<deviceinfo> Results::Records() const
{
    std::lock_guard<std::mutex> lock(g_resultsMutex);
    return g_records;
}

std::vector<int> Results::Ports() const
{
    std::lock_guard<std::mutex> lock(g_resultsMutex);
    return g_ports;
}

std::size_t Results::Count() const
{
    std::lock_guard<std::mutex> lock(g_resultsMutex);
    return g_records.size();
}

bool Results::WaitForCount(std::size_t count, std::chrono::milliseconds timeout) const
{
    return nasscout::test::WaitUntil([&] { return Count() >= count; }, timeout);
}

// Builds a full 148-byte packet first and only then cuts or pads it, so the writes at offsets 0 to
// 147 stay inside the buffer whatever size is asked for. Text of 128 bytes fills 20 to 147 and
// leaves no terminating NUL. Size 147 loses the last text byte, size 1 keeps only op, and size 0
// gives an empty datagram.
std::vector<char> MakeReply(const std::string& text, unsigned char op, unsigned char type, std::size_t size)
{
    std::vector<char> data(sizeof(dhcppacket), 0);
    data[0] = static_cast<char>(op);
    data[1] = static_cast<char>(type);
    std::memset(&data[4], 0xFF, 4);
    std::memcpy(&data[20], text.data(), std::min<std::size_t>(text.size(), 128));
    data.resize(size, 0);
    return data;
}

int BindError(const char* ip, unsigned short port, bool reuse)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return errno;
    int on = 1;
    if (reuse)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, ip, &address.sin_addr);
    // errno is saved before close(), which could overwrite it.
    int error = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    close(fd);
    return error;
}

UdpSocketState ReadUdpSocketState(unsigned short port)
{
    UdpSocketState state;
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line); // header
    while (std::getline(table, line)) {
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ref pointer drops
        std::istringstream fields(line);
        std::string slot, local, remote, st, queues, timer, retransmit, uid, timeout, inode, ref, pointer;
        unsigned long drops = 0;
        if (!(fields >> slot >> local >> remote >> st >> queues >> timer >> retransmit >> uid >> timeout >>
              inode >> ref >> pointer >> drops))
            continue;
        // The kernel prints the local address as hexadecimal address:port, so port 67 on the
        // wildcard address appears as 00000000:0043.
        std::size_t colon = local.find(':');
        if (colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != port)
            continue;
        state.found = true;
        // The queue column is tx:rx in hexadecimal, and only the part after the colon is waiting
        // to be read; drops is decimal. If several sockets have this port, the last line wins.
        state.rxQueue = std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
        state.drops = drops;
    }
    return state;
}

bool RunInNamespace(const std::string& command) { return std::system(command.c_str()) == 0; }

} // namespace broadcast_test
