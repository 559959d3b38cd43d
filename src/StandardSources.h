// The sources of the standard protocols the window runs while all network
// storage is shown: DNS-SD through avahi-daemon and WS-Discovery on UDP 3702.
// Each puts its rows into the registry from a thread of its own; turned off,
// they stop and their rows leave the registry.
#pragma once

#include <memory>

class CDeviceSearchInterface;
class DnsSdSource;
class WsdSource;

class StandardSources {
  public:
    explicit StandardSources(CDeviceSearchInterface& registry);
    ~StandardSources();
    StandardSources(const StandardSources&) = delete;
    StandardSources& operator=(const StandardSources&) = delete;

    // Starts the sources; or stops them, and their rows leave the registry.
    void run(bool on);
    bool running() const { return m_dnsSd != nullptr; }
    // A search round of the window: WS-Discovery probes again, and its
    // devices that answered none of the last rounds leave. The round that
    // started the sources has had its Probe.
    void newRound();

  private:
    CDeviceSearchInterface& m_registry;
    std::unique_ptr<DnsSdSource> m_dnsSd;
    std::unique_ptr<WsdSource> m_wsd;
    bool m_justStarted = false;
};
