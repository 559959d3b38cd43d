/*
 * Drives the finder through the registry and gathers what tests need to judge it. Records arrive
 * through the Recall callback and are copied into one store guarded by a mutex, from which the
 * sighting functions take snapshots. The worker functions read the library's table directly, the
 * log functions flush and reread the log file, and the counters at the end are parsed from /proc
 * on each call. StartFinder comes before Search, and StopFinder before waiting for the receive
 * threads to end.
 */
#include "FinderRun.h"

#include "DeviceSearchInterface.h"
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceOpt.h"
#include "SearchDeviceThread/SearchDeviceThread.h"
#include "SearchLog.h"
#include "ShowLog/ShowLog.h"
#include "TestSupport.h"

#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace fault {

namespace {

std::mutex g_Mutex;
// The caller must hold g_Mutex for as long as it uses the returned reference. The vector is never
// destroyed, so a late callback during process exit still finds it intact.
std::vector<Sighting>& Store()
{
    static auto* sightings = new std::vector<Sighting>; // receive threads may outlive the test body
    return *sightings;
}

// The length is bounded by the array, so a field that fills all 32 bytes without a terminator is
// read correctly.
std::string Field(const char (&field)[32]) { return std::string(field, strnlen(field, sizeof field)); }

// Copies the fields into strings of its own, so nothing in the store points into the library's
// record.
int Recall(void* record, int port)
{
    const deviceinfo& info = *static_cast<const deviceinfo*>(record);
    std::lock_guard<std::mutex> lock(g_Mutex);
    Store().push_back({Field(info.id), Field(info.ip), port, info.type});
    return 0;
}

} // namespace

void StartFinder(bool multiIP, const std::string& logPrefix)
{
    // An empty prefix means two things at once: the log switch is off and the prefix pointer is
    // null.
    CDeviceSearchInterface::GetInstance().DeviceSearchDllInit(
        &Recall, !logPrefix.empty(), logPrefix.empty() ? nullptr : logPrefix.c_str(), multiIP);
}

void Search() { CDeviceSearchInterface::GetInstance().SendSearchDeviceCommand(nullptr); }

void StopFinder() { search_dll_exit(); }

std::vector<Sighting> Sightings()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    return Store();
}

std::size_t SightingCount()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    return Store().size();
}

std::set<std::string> IdsSeen(int port)
{
    std::set<std::string> ids;
    // Walks a copy, so the lock is held only while copying and callbacks are not blocked by the
    // filtering. Port 0 stands for all workers.
    for (const Sighting& s : Sightings())
        if (port == 0 || s.port == port)
            ids.insert(s.id);
    return ids;
}

void ForgetSightings()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    Store().clear();
}

std::set<std::string> RegistryAddresses()
{
    std::vector<deviceinfo> list;
    CDeviceSearchInterface::GetInstance().GetDeviceList(list);
    std::set<std::string> addresses;
    for (const deviceinfo& d : list)
        addresses.insert(Field(d.ip));
    return addresses;
}

std::string LogText()
{
    SearchDeviceShowLog::io_log_flush(); // lines may still wait for their batch
    return nasscout::test::ReadFile(SearchDeviceShowLog::io_log_file_path());
}

bool Logged(const std::string& message)
{
    // Matches any part of a message, so a caller may pass just the common part of an error without
    // port or reason. The whole log is read again on each call.
    for (const std::string& logged : nasscout::test::SearchLogMessages(LogText()))
        if (logged.find(message) != std::string::npos)
            return true;
    return false;
}

std::vector<int> ReceivingPorts()
{
    std::vector<int> ports;
    for (const IPANDSEARCHTHREAD& row : CSearchDeviceClient::m_vSearchDeviceThread)
        if (row.pSearchThread->Receiving())
            ports.push_back(row.pSearchThread->LocalPort());
    return ports;
}

bool WorkerReceiving(int port)
{
    for (int p : ReceivingPorts())
        if (p == port)
            return true;
    return false;
}

bool AllReceiveThreadsEnded(std::chrono::milliseconds limit)
{
    return nasscout::test::WaitUntil(
        [] {
            // Asks about any socket, unlike ReceivingPorts, because a worker can have a search
            // socket besides its main one. An empty table counts as ended.
            for (const IPANDSEARCHTHREAD& row : CSearchDeviceClient::m_vSearchDeviceThread)
                if (row.pSearchThread->ReceivingOnAnySocket())
                    return false;
            return true;
        },
        limit);
}

UdpCounters ReadUdpCounters()
{
    std::ifstream in("/proc/net/snmp");
    std::string names, values;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Udp: ", 0) != 0)
            continue;
        // The file has two lines starting with "Udp: ", first the names and then the values.
        // Reading both in step pairs each name with its value, whatever the column order; a name
        // that is absent leaves its counter at 0.
        if (names.empty())
            names = line;
        else
            values = line;
    }
    std::istringstream n(names), v(values);
    UdpCounters counters;
    for (std::string name, value; n >> name && v >> value;) {
        if (name == "InDatagrams")
            counters.inDatagrams = std::stol(value);
        else if (name == "RcvbufErrors")
            counters.rcvbufErrors = std::stol(value);
    }
    return counters;
}

long BacklogDrops()
{
    std::ifstream in("/proc/net/softnet_stat");
    long drops = 0;
    for (std::string processed, dropped; in >> processed >> dropped;) {
        // The columns are hexadecimal and the second one is the drop count: "0000001a" adds 26.
        drops += std::stol(dropped, nullptr, 16);
        std::string rest;
        // Discards the remaining columns, so the next read starts at the first column of the next
        // row.
        std::getline(in, rest);
    }
    return drops;
}

int ThreadCount()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

int OpenFdCount(const std::string& kind)
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        // The descriptor opened for this listing is itself listed, so a count with an empty kind
        // includes it. It is there on each call, so differences between two counts are not
        // affected.
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            // readlink writes no terminator; the zeroed buffer and the byte held back supply it. A
            // longer target is cut, which does not matter for comparing its beginning.
            char target[256] = {};
            std::string link = std::string("/proc/self/fd/") + entry->d_name;
            if (readlink(link.c_str(), target, sizeof target - 1) < 0)
                continue;
            if (kind.empty() || std::string(target).rfind(kind, 0) == 0)
                ++count;
        }
        closedir(dir);
    }
    return count;
}

} // namespace fault
