// What the end-to-end cases share: the library started through its C entry
// point in the finder host (stopped again when the case ends), the worker
// table and the reported devices read back, and simulated-device options.
#pragma once

#include "SearchTestSupport.h"
#include "SimDevice.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// search_dll_init with a recording callback and the search log on (into the
// run's scratch folder); search_dll_exit when it goes.
class Library {
  public:
    explicit Library(bool multiIP);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

// The log prefix the cases give the library: the run's scratch folder.
std::string LogPrefix();

// (address text, local port) of every row of the worker table, in order.
std::vector<std::pair<std::string, int>> Rows();
bool WorkerReceiving(std::size_t row);

// A text field of a record as a string.
template <std::size_t N> std::string Text(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// Reports of device id through the worker on port; type -1: any type.
std::vector<deviceinfo> ReportsOf(const std::string& id, int port, int type = -1);
std::size_t CountReports(const std::string& id, int port, int type = -1);
// Bounded poll until at least count such reports came in.
bool WaitForReports(const std::string& id, int port, int type = -1, std::size_t count = 1);
// Every report so far, one line each: for failure messages.
std::string DescribeReports();

// "SendThread PORT : TEXT"
std::string Line(int port, const std::string& text);
std::size_t CountLogPrefix(const std::string& prefix);

// A simulated device with the simulator's defaults but for these; protocols
// as in its option ("broadcast+multicast").
nasscout::sim::SimDevice Device(const std::string& id, const std::string& host, const std::string& maker,
                                const std::string& product, const std::string& protocols);

} // namespace e2e
