// Real DNS-SD daemons in hosts of the simulated LAN (the dnssd-host script)
// and a DNS-SD browser in another host reading what the LAN announces.
#pragma once

#include "LanEnv.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dnssdlan {

// A private system bus and avahi-daemon in one host (empty ns: the finder).
// Their files live under the LAN's work directory; the destructor ends both
// by their PIDs.
class DaemonHost {
  public:
    // serverSettings: lines for avahi-daemon.conf's [server], e.g.
    // "objects-per-client-max=6".
    DaemonHost(std::string ns, std::string hostName, std::vector<std::string> serverSettings = {});
    ~DaemonHost();
    DaemonHost(const DaemonHost&) = delete;
    DaemonHost& operator=(const DaemonHost&) = delete;

    // What DBUS_SYSTEM_BUS_ADDRESS must say for clients of this host's daemon.
    std::string BusAddress() const;
    // Environment words for `env`, so a command in this host talks to its daemon.
    std::vector<std::string> Env() const { return {"env", "DBUS_SYSTEM_BUS_ADDRESS=" + BusAddress()}; }
    const std::string& Ns() const { return m_ns; }

    void StartAvahi();
    // SIGKILL to avahi-daemon (a crash: no goodbyes), waits until it is gone.
    void KillAvahi();
    // SIGSTOP and SIGCONT: a daemon that is there but does not answer.
    void PauseAvahi();
    void ResumeAvahi();
    pid_t AvahiPid() const { return m_avahiPid; }

    // The daemon's static services: NAME.service in its services folder
    // (written whole, then renamed), read again at ReloadServices (SIGHUP),
    // as a running avahi-daemon does.
    void PutServiceFile(const std::string& name, const std::string& xml);
    void RemoveServiceFile(const std::string& name);
    void ReloadServices();

  private:
    void StopPid(pid_t& pid, int signal);
    std::string m_ns, m_hostName, m_dir;
    std::vector<std::string> m_settings;
    pid_t m_busPid = -1;
    pid_t m_avahiPid = -1;
};

// One line of `avahi-browse -p -r -k`.
struct BrowseLine {
    char event = 0; // '+', '=' (resolved), '-'
    std::string name, type, host, address;
    int port = 0;
    std::vector<std::string> txt;
};

// avahi-browse -a -p -r -k in a host with its own daemon: the desktop next door.
class FarBrowser {
  public:
    explicit FarBrowser(const DaemonHost& host);
    // The services resolved now, by "name|type": each '=' line, dropped on '-'.
    std::map<std::string, BrowseLine> Current() const;
    std::vector<BrowseLine> Lines() const;
    // The services of one type resolved now at this address.
    std::vector<BrowseLine> At(const std::string& type, const std::string& address) const;
    // Both services of a published device (_smb._tcp and _http._tcp), `count`
    // of each, resolved at this address; none of either.
    bool BothAt(const std::string& address, std::size_t count = 1) const;
    bool NoneAt(const std::string& address) const;
    std::string Output() const;

  private:
    nasscout::lan::Process m_process;
};

bool HasTxt(const BrowseLine& line, const std::string& item);

// A static service file of one service of this host (named after the host),
// as avahi-daemon reads them.
std::string ServiceXml(const std::string& type, int port, const std::vector<std::string>& txt = {});

// avahi-resolve -4 -n NAME through this host's daemon: the address it got,
// empty when none (names compared without case, as mDNS does).
std::string ResolveHostName(const DaemonHost& host, const std::string& name);

// dnssd-flood: `count` services of `type` published through the daemon of
// `host`; returns once they are established (throws after 60 s).
nasscout::lan::Process StartFlood(const DaemonHost& host, int count, const std::string& type);

// The finder's daemon, the desktop next door (the last host) with its own
// daemon and browser; processes started by a test find the finder's bus.
class DnsSdLanTest : public ::testing::Test {
  protected:
    void SetUp() override;

    std::unique_ptr<DaemonHost> finder, desktop;
    std::unique_ptr<FarBrowser> browser;
};

} // namespace dnssdlan
