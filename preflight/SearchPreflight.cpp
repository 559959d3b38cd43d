/*
 * Probes the ports and routes of both discovery protocols with short-lived UDP sockets that send
 * nothing, and turns every errno into a ReadinessProblem with a finished English line. A probe
 * returns 0 for success, so CheckSearchReadinessProblems adds an entry just for a nonzero result,
 * and CheckSearchReadiness keeps only the lines. For a port in use, /proc is read to name the
 * holder. The checks belong before the search opens its sockets: the broadcast probe would
 * otherwise find this process's own socket on the port.
 */
#include "SearchPreflight.h"

#include "Common/SearchProtocol.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace nasscout {
namespace {

using SearchProtocol::kBroadcastAddress;
using SearchProtocol::kMulticastGroup;
using SearchProtocol::kMulticastPort;
// The port replies arrive on. Requests go out to kDeviceBroadcastPort instead, so the route probe
// uses that one.
const int kBroadcastPort = SearchProtocol::kFinderBroadcastPort;

// errno of binding a UDP socket to ip:port as the worker of that port does, 0
// when it worked: a plain wildcard bind for the broadcast port; the group
// address with SO_REUSEADDR for the multicast port, which SSDP daemons share.
int TryBind(int port, const char* ip = nullptr)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    // A failed socket() comes back as if the bind had failed: EMFILE, for example, ends up as
    // PortUnusable with its system text.
    if (fd < 0)
        return errno;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // Linux lets UDP sockets share a port only when all of them set SO_REUSEADDR. Without it here,
    // an SSDP daemon that shares the port would be reported as a conflict.
    if (ip != nullptr) {
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        inet_pton(AF_INET, ip, &address.sin_addr);
    }
    // The errno is saved before close(), which may overwrite it.
    int result = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    close(fd);
    return result;
}

// errno of connecting a UDP socket to the address: ENETUNREACH when no route leads there.
int TryRoute(const char* ip, int port)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return errno;
    // Linux refuses to connect a UDP socket to a broadcast address with EACCES unless SO_BROADCAST
    // is set, which would look like a route problem.
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip, &address.sin_addr);
    // On a UDP socket connect() only picks the route and fixes the peer, so nothing goes out on
    // the network.
    int result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    close(fd);
    return result;
}

// Socket inodes bound to the local UDP port, from /proc/net/udp.
std::vector<std::string> SocketInodes(int port)
{
    std::vector<std::string> inodes;
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line); // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        // The inode is the tenth whitespace-separated column. A shorter line leaves it empty and
        // is skipped below.
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
            inode;
        std::string::size_type colon = local.find(':');
        if (colon == std::string::npos || inode.empty() || inode == "0")
            continue;
        // The local column is address:port in hexadecimal: "00000000:0043" gives 0x43, which is
        // port 67.
        if (std::stoi(local.substr(colon + 1), nullptr, 16) == port)
            inodes.push_back(inode);
    }
    return inodes;
}

// The running program's own file, so that the hint can be pasted as it is.
std::string ExecutablePath()
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // readlink() adds no terminator and cuts a long path silently, so a completely filled buffer
    // counts as unknown and the hint shows a placeholder word.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path)
        return "EXECUTABLE";
    return std::string(path, static_cast<std::size_t>(length));
}

// The text as one word for a shell: quoted when it holds anything but the
// characters of an ordinary path.
std::string ShellWord(const std::string& text)
{
    if (text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-") ==
        std::string::npos)
        return text;
    // Inside single quotes the shell takes everything literally except the quote itself, which has
    // to close the string, be escaped, and reopen it: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Gives an empty name when the process has exited in the meantime.
std::string ReadCommandName(int pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Expects a nonzero errno from TryBind and sorts it into refused, in use, or anything else.
ReadinessProblem PortProblem(int port, int error, bool multicast)
{
    ReadinessProblem problem;
    problem.multicast = multicast;
    problem.port = port;
    problem.error = std::strerror(error);
    const std::string protocol = multicast ? "multicast" : "broadcast";
    const std::string what = "UDP port " + std::to_string(port);
    if (error == EACCES || error == EPERM) {
        problem.kind = ReadinessProblem::PortRefused;
        // Set before the line is built, because the setcap hint contains it.
        problem.executable = ShellWord(ExecutablePath());
        problem.line = what + " refused (" + problem.error + "): " + protocol +
                       " discovery is off; give the executable the capability (sudo setcap "
                       "cap_net_bind_service+ep " +
                       problem.executable + ") or run it as root.";
    } else if (error == EADDRINUSE) {
        problem.kind = ReadinessProblem::PortInUse;
        // Needs the other process's fd directory to be readable. Without that the holder stays
        // unknown and the line says "by another program".
        problem.holderKnown = FindUdpPortHolder(port, problem.holder);
        std::string who = problem.holderKnown ? " by " + problem.holder.name + " (pid " +
                                                    std::to_string(problem.holder.pid) + ")"
                                              : " by another program";
        problem.line = what + " is in use" + who + ": " + protocol +
                       " discovery may miss devices; stop that program and search again.";
    } else {
        problem.kind = ReadinessProblem::PortUnusable;
        problem.line = what + " cannot be bound (" + problem.error + "): " + protocol + " discovery is off.";
    }
    return problem;
}

ReadinessProblem RouteProblem(const char* ip, int error, bool multicast)
{
    ReadinessProblem problem;
    problem.multicast = multicast;
    problem.address = ip;
    problem.error = std::strerror(error);
    const std::string protocol = multicast ? "multicast" : "broadcast";
    if (error == ENETUNREACH) {
        problem.kind = ReadinessProblem::NoRoute;
        problem.line = std::string("No network route for ") + ip + ": " + protocol +
                       " discovery cannot reach the network; connect to the local network (or add a default "
                       "route) and search again.";
    } else {
        problem.kind = ReadinessProblem::CannotSend;
        problem.line = std::string("Cannot send to ") + ip + " (" + problem.error + "): " + protocol +
                       " discovery may not reach the network.";
    }
    return problem;
}

} // namespace

// Matches the socket inodes of the port against the fd links of every process until one fits. The
// holder is written only when true is returned; if several processes share the port, the first one
// readdir() yields is named.
bool FindUdpPortHolder(int port, PortHolder& holder)
{
    std::vector<std::string> inodes = SocketInodes(port);
    if (inodes.empty())
        return false;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return false;
    bool found = false;
    while (!found) {
        struct dirent* entry = readdir(proc);
        if (entry == nullptr)
            break;
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Only names that are digits throughout are processes; entries such as "net" or "self" are
        // passed over.
        if (end == entry->d_name || *end != '\0')
            continue;
        std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        // Usual for processes of other users, or for one that has just exited; the scan goes on
        // with the next.
        if (fds == nullptr)
            continue;
        while (struct dirent* fd = readdir(fds)) {
            char target[256];
            ssize_t n = readlink((fdDir + "/" + fd->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0)
                continue;
            target[n] = '\0';
            // A socket's fd link reads "socket:[12345]", with the same inode number as in
            // /proc/net/udp.
            for (const std::string& inode : inodes)
                if (std::string(target) == "socket:[" + inode + "]")
                    found = true;
            if (found)
                break;
        }
        closedir(fds);
        if (found) {
            holder.pid = static_cast<int>(pid);
            holder.name = ReadCommandName(holder.pid);
        }
    }
    closedir(proc);
    return found;
}

// The four probes are independent, so one protocol can show both a port and a route problem. Ports
// come first, and broadcast before multicast within each pair.
std::vector<ReadinessProblem> CheckSearchReadinessProblems()
{
    std::vector<ReadinessProblem> problems;
    if (int error = TryBind(kBroadcastPort))
        problems.push_back(PortProblem(kBroadcastPort, error, false));
    if (int error = TryBind(kMulticastPort, kMulticastGroup))
        problems.push_back(PortProblem(kMulticastPort, error, true));
    if (int error = TryRoute(kBroadcastAddress, SearchProtocol::kDeviceBroadcastPort))
        problems.push_back(RouteProblem(kBroadcastAddress, error, false));
    if (int error = TryRoute(kMulticastGroup, kMulticastPort))
        problems.push_back(RouteProblem(kMulticastGroup, error, true));
    return problems;
}

std::vector<std::string> CheckSearchReadiness()
{
    std::vector<std::string> lines;
    for (const ReadinessProblem& problem : CheckSearchReadinessProblems())
        lines.push_back(problem.line);
    return lines;
}

} // namespace nasscout
