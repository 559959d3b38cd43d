/*
 * Runs the library for one test case and reads its state back from three sources: the worker
 * table, the records collected by the recording callback, and the search log. Library's
 * constructor starts the search and its destructor stops it, so the table and reports are read
 * while an instance is alive. ReportsOf holds the filter on id, port and type; CountReports and
 * WaitForReports build on it, so all three agree on what matches.
 */
#include "E2eSupport.h"

#include "LanEnv.h"
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceOpt.h"
#include "SearchDeviceThread/SearchDeviceThread.h"

#include <sstream>

namespace e2e {

std::string LogPrefix() { return nasscout::lan::LanEnv::Get().WorkDir() + "/"; }

Library::Library(bool multiIP)
{
    search_dll_init(searchtest::RecorderCallback(), true, LogPrefix().c_str(), multiIP);
}

Library::~Library() { search_dll_exit(); }

std::vector<std::pair<std::string, int>> Rows()
{
    std::vector<std::pair<std::string, int>> rows;
    for (const IPANDSEARCHTHREAD& row : CSearchDeviceClient::m_vSearchDeviceThread)
        rows.emplace_back(row.strLocalIP, row.pSearchThread->LocalPort());
    return rows;
}

bool WorkerReceiving(std::size_t row)
{
    // The size test comes first, so a row the table does not have gives false instead of an access
    // past the end.
    return row < CSearchDeviceClient::m_vSearchDeviceThread.size() &&
           CSearchDeviceClient::m_vSearchDeviceThread[row].pSearchThread->Receiving();
}

std::vector<deviceinfo> ReportsOf(const std::string& id, int port, int type)
{
    std::vector<deviceinfo> found;
    // A negative type switches the type test off: with type -1 a device's answers and notices on
    // the port both match, with type 4 just its records of type 4. Order of arrival is kept, so
    // element 0 is the earliest match.
    for (const searchtest::Reported& report : searchtest::Reports())
        if (Text(report.record.id) == id && report.port == port && (type < 0 || report.record.type == type))
            found.push_back(report.record);
    return found;
}

std::size_t CountReports(const std::string& id, int port, int type)
{
    return ReportsOf(id, port, type).size();
}

bool WaitForReports(const std::string& id, int port, int type, std::size_t count)
{
    // Recounts on each poll and accepts more than count, since extra reports may arrive between
    // two polls.
    return searchtest::WaitUntil([&] { return CountReports(id, port, type) >= count; });
}

std::string DescribeReports()
{
    std::ostringstream text;
    text << "reports:\n";
    for (const searchtest::Reported& report : searchtest::Reports())
        text << "  port " << report.port << " type " << report.record.type << " id " << Text(report.record.id)
             << " ip " << Text(report.record.ip) << " factory " << Text(report.record.factory) << '\n';
    return text.str();
}

std::string Line(int port, const std::string& text)
{
    return "SendThread " + std::to_string(port) + " : " + text;
}

std::size_t CountLogPrefix(const std::string& prefix)
{
    std::size_t count = 0;
    for (const std::string& message : searchtest::LogMessages())
        if (message.compare(0, prefix.size(), prefix) == 0)
            ++count;
    return count;
}

nasscout::sim::SimDevice Device(const std::string& id, const std::string& host, const std::string& maker,
                                const std::string& product, const std::string& protocols)
{
    nasscout::sim::SimDevice device;
    device.id = id;
    device.host = host;
    device.maker = maker;
    device.product = product;
    nasscout::sim::SetProtocols(device, protocols);
    return device;
}

} // namespace e2e
