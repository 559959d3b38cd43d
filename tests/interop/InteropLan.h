// Other SSDP software in hosts of the simulated LAN: a NAS played by gssdp
// (the gssdp-responder script), minissdpd and its unix socket, and
// gssdp-discover.
#pragma once

#include "LanEnv.h"

#include <string>
#include <vector>

namespace interop {

using nasscout::lan::Process;

// What the responder announces unless told otherwise.
extern const char kGssdpId[];     // its USN is uuid:ID::upnp:rootdevice
extern const char kGssdpServer[]; // ZEXA/1.0, UPnP/1.0, ZORVA/gnas/NS-9/4-bay

// gssdp-responder in host ns with more options (--server, --id, --location);
// returns once it has said "ready" (its sockets are bound and it announced).
Process StartGssdpResponder(const std::string& ns, const std::vector<std::string>& options = {});

// minissdpd -d on eth0 in the finder host, its socket and pid file in the
// LAN's work folder. Returns at once: see MinissdpdServes.
Process StartMinissdpd();
// The path of minissdpd's unix socket.
std::string MinissdpdSocket();
// Waits until minissdpd has its unix socket, which it opens only after its
// SSDP socket is bound; false when it ended or did not get that far in time.
bool MinissdpdServes(Process& minissdpd);

// A service that minissdpd answers searches for from then on (request 4 on
// its socket). Throws when the socket cannot be reached.
void RegisterWithMinissdpd(const std::string& st, const std::string& usn, const std::string& server,
                           const std::string& location);

struct Discovery {
    int status = -1;
    std::string output;
};
// gssdp-discover for target in host ns (empty: the finder), listening for
// seconds and ending by itself.
Discovery Discover(const std::string& ns, const std::string& target, int seconds = 5);

} // namespace interop
