// Helpers shared by the multicast and per-address worker tests: a recording
// result callback, the search log read back as messages, and shell steps for
// the test's own namespace.
#pragma once

#include "Common/CommonStruct.h"
#include "TestSupport.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace searchtest {

struct Reported {
    deviceinfo record;
    int port = 0;
};

// Installs a result callback that keeps a copy of every record it is given.
void InstallRecorder();
int (*RecorderCallback())(void*, int);
std::vector<Reported> Reports();

// Switches the search log on into a fresh temporary folder.
void StartLog();
// The log's messages in order, each without its stamp and line end.
std::vector<std::string> LogMessages();
std::size_t CountLog(const std::string& message);
// Index of the first message equal to the text at or after from, or npos.
std::size_t FindLog(const std::string& message, std::size_t from = 0);
std::size_t FindLogPrefix(const std::string& prefix, std::size_t from = 0);

// The test kit's one bounded wait.
using nasscout::test::WaitUntil;

// Runs a command of this namespace's set-up (ip ...); true when it succeeded.
bool Shell(const std::string& command);

// The port the library's multicast worker (the worker table's second row)
// searches from; 0 without one. Its searches go out even when its group
// socket could not bind.
int MulticastSearchPort();

// A search answer of a ZORVA device, as the parser expects one.
std::string SearchAnswer(const std::string& uuid, const std::string& location = "");

} // namespace searchtest
