// What a test running inside the simulated LAN's finder host needs: the LAN's
// description (from the launcher's environment) and helpers to run processes
// in the other hosts, change the finder's name resolution and add addresses.
// Failures throw std::runtime_error, which gtest reports as a failed test.
#pragma once

#include "Process.h"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace nasscout::lan {

using Millis = std::chrono::milliseconds;

struct Host {
    std::string ns;      // network namespace name, for `ip netns exec`
    std::string address; // its first IPv4 address on the LAN
};

class LanEnv {
  public:
    // The LAN the launcher described in the environment; throws outside one.
    static const LanEnv& Get();
    // True when the environment describes a LAN.
    static bool Present();

    const std::string& RunId() const { return m_runId; }
    const std::string& Subnet() const { return m_subnet; } // "10.231.N": the /24 of this run
    const Host& Finder() const { return m_finder; }
    const std::vector<Host>& Devices() const { return m_devices; }
    const Host& Device(std::size_t index) const;                     // from 0
    const std::string& Interface() const { return m_interface; }     // link name in every host
    const std::string& HostsFile() const { return m_hostsFile; }     // the finder's /etc/hosts
    const std::string& FinderHostName() const { return m_hostName; } // as the launcher set it
    const std::string& WorkDir() const { return m_workDir; }         // per-run scratch, removed at teardown
    // nasscout-sim: $NASSCOUT_SIM, else the one built with this tree.
    std::string SimulatorPath() const;
    // SUBNET.N, e.g. Address(200) for an extra address of this run.
    std::string Address(int lastByte) const;

    // The routed part, with `lan run --far-devices M`: a router between the
    // finder's link and a far link with a /24 of its own. Empty without it.
    bool HasFarLink() const { return !m_farSubnet.empty(); }
    const std::string& FarSubnet() const { return m_farSubnet; } // "10.231.M"
    const Host& Router() const { return m_router; }              // its address on the finder's link
    const std::string& FarRouterAddress() const { return m_farRouterAddress; }
    const std::vector<Host>& FarDevices() const { return m_farDevices; }
    const Host& FarDevice(std::size_t index) const; // from 0

  private:
    LanEnv() = default;
    std::string m_runId, m_subnet, m_interface, m_hostsFile, m_hostName, m_workDir;
    Host m_finder;
    std::vector<Host> m_devices;
    std::string m_farSubnet, m_farRouterAddress;
    Host m_router;
    std::vector<Host> m_farDevices;
};

// A process started in a host; stdout and stderr go to files of their own in
// WorkDir(). The test kit's runner.
using Process = nasscout::test::Process;

// Starts argv in host ns (`ip netns exec NS ARGV...`); an empty ns means the
// finder itself. label names its output files in WorkDir().
Process Spawn(const std::string& ns, const std::vector<std::string>& argv, const std::string& label = "proc");

// nasscout-sim in host ns with the given arguments; returns once it has said
// "ready" (throws if it does not within 10 s).
Process SpawnSimulator(const std::string& ns, const std::vector<std::string>& args,
                       const std::string& label = "sim");

struct RunResult {
    int status = -1;    // exit status, 128 + signal, or -1 on timeout (then killed)
    std::string output; // stdout and stderr together
};

// Runs argv in host ns (empty: the finder) to its end, at most timeout.
RunResult RunIn(const std::string& ns, const std::vector<std::string>& argv, Millis timeout = Millis(10000));

// Rewrites the finder's hosts file in place (truncate and write: the file is
// bind-mounted over /etc/hosts, a rename would not be seen).
void WriteHostsFile(const std::string& content);
// The finder's host name (the launcher gave the test a UTS namespace of its own).
void SetHostName(const std::string& name);
// `ip addr add CIDR dev IF` in host ns (empty: the finder), e.g. "10.231.5.200/24".
void AddAddress(const std::string& ns, const std::string& cidr);

} // namespace nasscout::lan
