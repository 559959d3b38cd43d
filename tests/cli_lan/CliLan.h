// The real nasscout-cli and simulated devices in the simulated LAN: the
// devices the tests play and a few waits on a process's output files.
#pragma once

#include "LanEnv.h"
#include "SimDevice.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace clilan {

using nasscout::sim::SimDevice;

// Both accepted makers, one of them written in lower case, and one maker the
// registry does not accept.
extern const SimDevice kZorva;
extern const SimDevice kNebro;
extern const SimDevice kLowerZorva;
extern const SimDevice kOtherMaker;

// The device speaking only the protocols named ("broadcast+multicast").
SimDevice Speaking(SimDevice device, const std::string& protocols);

// nasscout-sim in device host `host` playing `device`, answering at once.
nasscout::lan::Process StartDevice(std::size_t host, const SimDevice& device);

// nasscout-cli in the finder with the given arguments.
nasscout::lan::Process StartCli(const std::vector<std::string>& args, const std::string& label = "cli");

// The library's log line written when a search goes out: by then every
// worker is bound and the group joined.
extern const char kSearchStarted[];

// nasscout-cli with args and the library's lines on stderr (--verbose, with a
// log in the LAN's work folder: the lines come only with one); returns once
// the search is out, a failed expectation when it is not within 15 s.
nasscout::lan::Process StartWatching(std::vector<std::string> args);

// Polls the process's stdout until it holds text, at most 15 s.
bool WaitForStdout(const nasscout::lan::Process& process, const std::string& text);

// Polls until at least count stderr lines contain text, at most 15 s.
bool WaitForStderrCount(const nasscout::lan::Process& process, const std::string& text, int count);

using nasscout::test::HasSanitizerReport;

std::vector<std::string> Lines(const std::string& text);

// How many M-SEARCH requests from the finder the simulator logged, from
// whichever of the finder's ports they left.
int SearchesFromFinder(const nasscout::lan::Process& sim);

// What a test prints when something is missing: both outputs of the front end.
std::string Outputs(const nasscout::lan::Process& cli);

// The JSON objects of text's lines, blank lines skipped.
std::vector<nlohmann::json> JsonLines(const std::string& text);
// The rows at this address in a one-shot JSON listing.
std::vector<nlohmann::json> RowsAt(const std::string& listing, const std::string& address);
// The watch lines (JSON) at this address.
std::vector<nlohmann::json> LinesAt(const nasscout::lan::Process& watch, const std::string& address);
// Whether the last watch line at this address is of this event ("added", "removed"...).
bool LastEventAt(const nasscout::lan::Process& watch, const std::string& address, const std::string& event);

} // namespace clilan
