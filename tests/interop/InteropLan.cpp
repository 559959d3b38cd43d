/*
 * Runs other SSDP programs on the simulated LAN for the interop tests. The responder and minissdpd
 * keep running and are handed back as a Process from Spawn, while a search runs to its end through
 * RunIn. For minissdpd the order of calls matters: start it, wait until it serves, then register
 * services over its unix socket.
 */
#include "InteropLan.h"

#include "TestSupport.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

using namespace nasscout::lan;

namespace interop {

const char kGssdpId[] = "gssdp-0001";
const char kGssdpServer[] = "ZEXA/1.0, UPnP/1.0, ZORVA/gnas/NS-9/4-bay";

namespace {

const Millis kStartLimit(15000);

} // namespace

Process StartGssdpResponder(const std::string& ns, const std::vector<std::string>& options)
{
    std::vector<std::string> argv{NASSCOUT_GSSDP_RESPONDER,
                                  "--interface",
                                  LanEnv::Get().Interface(),
                                  "--id",
                                  kGssdpId,
                                  "--server",
                                  kGssdpServer};
    // The caller's options follow the defaults, so an --id or --server among them comes second on
    // the command line.
    argv.insert(argv.end(), options.begin(), options.end());
    Process responder = Spawn(ns, argv, "gssdp-responder");
    if (!nasscout::test::WaitUntil([&] { return responder.Stdout().find("ready") != std::string::npos; },
                                   kStartLimit))
        throw std::runtime_error("gssdp-responder did not get ready in " + ns + ": " + responder.Stderr());
    return responder;
}

std::string MinissdpdSocket() { return LanEnv::Get().WorkDir() + "/minissdpd.sock"; }

Process StartMinissdpd()
{
    const LanEnv& lan = LanEnv::Get();
    return Spawn("",
                 {"/usr/sbin/minissdpd", "-d", "-i", lan.Interface(), "-s", MinissdpdSocket(), "-p",
                  lan.WorkDir() + "/minissdpd.pid"},
                 "minissdpd");
}

bool MinissdpdServes(Process& minissdpd)
{
    // The wait also ends when the process dies, so a failed start need not use up the whole limit.
    // Its result is dropped because it does not tell the two cases apart.
    nasscout::test::WaitUntil(
        [&] { return nasscout::test::FileExists(MinissdpdSocket()) || !minissdpd.Running(); }, kStartLimit);
    // Both must hold: a socket file can still be there after the process that made it has ended.
    return minissdpd.Running() && nasscout::test::FileExists(MinissdpdSocket());
}

void RegisterWithMinissdpd(const std::string& st, const std::string& usn, const std::string& server,
                           const std::string& location)
{
    // Each text goes with its length first; below 128 that is one byte.
    std::string request(1, '\x04');
    // The order of the four texts is part of the request. A 26-character server text adds the byte
    // 26 and then its characters, without a terminator.
    for (const std::string* text : {&st, &usn, &server, &location}) {
        if (text->size() >= 128)
            throw std::runtime_error("minissdpd request text too long: " + *text);
        request += static_cast<char>(text->size());
        request += *text;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("socket(AF_UNIX): ") + std::strerror(errno));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and the last byte is never copied to, so the path stays
    // terminated.
    std::strncpy(address.sun_path, MinissdpdSocket().c_str(), sizeof address.sun_path - 1);
    // No answer is read: returning normally means only that the bytes were handed over, so a test
    // that needs the service listed has to wait for a sign of it from minissdpd.
    bool sent = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size());
    // Saved first, since close may change errno.
    const int error = errno;
    close(fd);
    if (!sent)
        throw std::runtime_error("minissdpd socket " + MinissdpdSocket() + ": " + std::strerror(error));
}

Discovery Discover(const std::string& ns, const std::string& target, int seconds)
{
    // The 15 s on top leave room for starting and ending: a 5 s search gets 20 s. Past that the
    // status is -1, not an exception.
    RunResult run = RunIn(ns,
                          {"gssdp-discover", "--interface", LanEnv::Get().Interface(), "--target", target,
                           "--timeout", std::to_string(seconds)},
                          Millis(1000 * (seconds + 15)));
    return Discovery{run.status, run.output};
}

} // namespace interop
