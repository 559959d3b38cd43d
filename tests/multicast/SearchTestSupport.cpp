/*
 * Lets tests see what the search workers did, through the results they report and the lines they
 * log. A callback copies each result into a list under a mutex, and tests get a copy of that list,
 * so neither side waits for the other for long. The log is read back from its file on every query,
 * which lets a test poll for a line that is still to come. StartLog has to run before the log
 * queries, as it sets up the file they read.
 */
#include "SearchTestSupport.h"

#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceThread/SearchDeviceMulticastThread.h"
#include "SearchLog.h"
#include "ShowLog/ShowLog.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace searchtest {
namespace {

std::mutex g_reportsMutex;
std::string g_logFolder;
std::vector<Reported> g_reports;

int RecordResult(void* record, int port)
{
    Reported reported;
    // Copied before returning, so the list does not depend on the caller's memory. The pointer
    // must lead to a whole deviceinfo.
    std::memcpy(static_cast<void*>(&reported.record), record, sizeof reported.record);
    reported.port = port;
    std::lock_guard<std::mutex> lock(g_reportsMutex);
    g_reports.push_back(reported);
    return 0;
}

} // namespace

int (*RecorderCallback())(void*, int) { return &RecordResult; }

void InstallRecorder() { CSearchDeviceClient::SetResultCallback(&RecordResult); }

std::vector<Reported> Reports()
{
    std::lock_guard<std::mutex> lock(g_reportsMutex);
    return g_reports;
}

void StartLog()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/nasscout-log-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable, terminated
    // buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        std::abort();
    g_logFolder = name.data();
    std::string prefix = g_logFolder + "/";
    SearchDeviceShowLog::io_log_init(true, prefix.c_str());
    // atexit takes a plain function, so the lambda can capture nothing and the folder name is kept
    // in a global. The file goes first, because rmdir removes only an empty folder.
    std::atexit([] {
        std::remove(SearchDeviceShowLog::io_log_file_path());
        ::rmdir(g_logFolder.c_str());
    });
}

std::vector<std::string> LogMessages()
{
    SearchDeviceShowLog::io_log_flush(); // lines may still wait for their batch
    return nasscout::test::SearchLogMessages(
        nasscout::test::ReadFile(SearchDeviceShowLog::io_log_file_path()));
}

std::size_t CountLog(const std::string& message)
{
    std::size_t count = 0;
    for (const std::string& line : LogMessages())
        if (line == message)
            ++count;
    return count;
}

std::size_t FindLog(const std::string& message, std::size_t from)
{
    std::vector<std::string> lines = LogMessages();
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i] == message)
            return i;
    return std::string::npos;
}

std::size_t FindLogPrefix(const std::string& prefix, std::size_t from)
{
    std::vector<std::string> lines = LogMessages();
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].compare(0, prefix.size(), prefix) == 0)
            return i;
    return std::string::npos;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

int MulticastSearchPort()
{
    if (CSearchDeviceClient::m_vSearchDeviceThread.size() < 2)
        return 0;
    // The cast gives null when the second row holds another kind of worker, and the caller then
    // gets 0.
    auto* worker = dynamic_cast<CSearchDeviceMulticastThread*>(
        CSearchDeviceClient::m_vSearchDeviceThread[1].pSearchThread);
    return worker != nullptr ? worker->SearchPort() : 0;
}

std::string SearchAnswer(const std::string& uuid, const std::string& location)
{
    std::string answer = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\n";
    // Without a location the line is left out altogether; an empty one would have no "//" and the
    // parser would drop the answer.
    if (!location.empty())
        answer += "LOCATION: " + location + "\r\n";
    answer += "SERVER: ZEXA/2.1, UPnP/1.0, ZORVA/nas-one/N2/fw-5.1\r\n"
              "ST: upnp:rootdevice\r\n"
              "USN: uuid:" +
              uuid + "::upnp:rootdevice\r\n\r\n";
    return answer;
}

} // namespace searchtest
