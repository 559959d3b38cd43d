// Why a search may find nothing: the library reports nothing to its callers, so
// the front ends look for themselves before starting it.
#pragma once

#include <string>
#include <vector>

namespace nasscout {

struct PortHolder {
    int pid = 0;
    std::string name; // the process's command name
};

// The process in this network namespace that holds the UDP port, if /proc shows it.
bool FindUdpPortHolder(int port, PortHolder& holder);

// One thing that keeps a discovery protocol from working, with the parts a
// front end needs to say it in its own words.
struct ReadinessProblem {
    enum Kind { PortRefused, PortInUse, PortUnusable, NoRoute, CannotSend };
    Kind kind = PortUnusable;
    bool multicast = false;   // else broadcast discovery
    int port = 0;             // the port problems
    std::string address;      // the route problems
    std::string error;        // the system's text for the error
    std::string executable;   // PortRefused: this program's file, as one shell word
    bool holderKnown = false; // PortInUse: whether /proc showed the holder
    PortHolder holder;
    std::string line; // the English line, as CheckSearchReadiness gives it
};

// UDP port 67 or 1900 refused or in use, no route for 255.255.255.255 or
// 239.143.255.250. Empty when all looks well.
std::vector<ReadinessProblem> CheckSearchReadinessProblems();

// One line for each thing that keeps a discovery protocol from working: UDP port
// 67 or 1900 refused (the hint names this program's own file) or in use, no
// route for 255.255.255.255 or 239.143.255.250. Each line says what is wrong
// and what to do. Empty when all looks well.
std::vector<std::string> CheckSearchReadiness();

} // namespace nasscout
