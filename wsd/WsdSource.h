// The WS-Discovery source: the computers with file shares that Windows finds
// on its network (Samba's announcer, a NAS, Windows itself), listed as rows
// of the registry (PutStandardDevice) from Probe answers and Hello messages,
// their names from the metadata exchange. Speaks UDP 3702 itself: no daemon.
// One thread of its own runs every socket; the registry's listeners hear the
// changes on it. A row leaves on its Bye, or once it answered none of the
// probes of the last rounds (NewRound).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDeviceSearchInterface;

class WsdSource {
  public:
    using Clock = std::chrono::steady_clock;
    // One line for the user when a socket cannot be had.
    using Say = std::function<void(const std::string& line)>;

    // How long after a Probe its answers may come (its MatchTimeout; wsdd
    // answers within about a second).
    static constexpr std::chrono::milliseconds kMatchTimeout{2000};
    // Each Probe goes out this often, this far apart (UDP may lose one).
    static constexpr int kProbeSends = 2;
    static constexpr std::chrono::milliseconds kProbeGap{250};
    // At most this many addresses beyond the link are probed one by one.
    static constexpr std::size_t kMaxTargets = 256;

    // targets: addresses (host order) probed one by one besides the group.
    WsdSource(CDeviceSearchInterface& registry, Say say, std::vector<uint32_t> targets = {});
    ~WsdSource(); // Stop()
    WsdSource(const WsdSource&) = delete;
    WsdSource& operator=(const WsdSource&) = delete;

    // Opens the sockets, starts the thread and sends the first Probe. False
    // when nothing can be sent at all (said).
    bool Start();
    // Ends the thread. The rows stay in the registry. Idempotent.
    void Stop();
    // A search round: the endpoints that answered none of the last
    // silentRounds rounds leave, then a new Probe goes out.
    void NewRound(int silentRounds);
    // When the latest Probe's answers, and the lookups they started, are
    // all in; Clock::time_point{} before Start.
    Clock::time_point MatchWindowEnd() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The process's one source for nasscout-cli, started by the first call, its
// lines on stderr; stopped as the process exits.
WsdSource& StartWsdSource(CDeviceSearchInterface& registry, std::vector<uint32_t> targets);
