// The finder as the application runs it (the registry over the library), with
// what the fault and load tests look at: the records the registry was handed,
// the search log, the workers' receive threads and the kernel's UDP counters.
#pragma once

#include <chrono>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace fault {

struct Sighting {
    std::string id;
    std::string ip;
    int port = 0; // the reporting worker's local port
    int type = 0;
};

// search_dll_init through the registry; logPrefix empty: log off, as the application runs it.
void StartFinder(bool multiIP, const std::string& logPrefix = "");
void Search();
void StopFinder(); // search_dll_exit

std::vector<Sighting> Sightings();
std::size_t SightingCount();
// Distinct ids the registry was handed, optionally only from one worker's port.
std::set<std::string> IdsSeen(int port = 0);
void ForgetSightings();
// Addresses in the registry's list.
std::set<std::string> RegistryAddresses();

// The search log's whole text; true when one of its messages holds the text.
std::string LogText();
bool Logged(const std::string& message);

// Every worker of the table whose receive thread still runs.
std::vector<int> ReceivingPorts();
bool WorkerReceiving(int port);
// Polls until no worker's receive thread runs, at most limit.
bool AllReceiveThreadsEnded(std::chrono::milliseconds limit = std::chrono::seconds(10));

// The kernel's UDP counters of this network namespace (/proc/net/snmp).
struct UdpCounters {
    long inDatagrams = 0;
    long rcvbufErrors = 0;
};
UdpCounters ReadUdpCounters();
// Packets the kernel dropped from its input backlog before any socket, all
// CPUs (/proc/net/softnet_stat; the whole machine, not the namespace).
long BacklogDrops();

// Threads and open descriptors of this process; kind: only those whose link
// begins with it ("socket:", "anon_inode:").
int ThreadCount();
int OpenFdCount(const std::string& kind = "");

} // namespace fault
