// The DNS-SD source: the storage devices that announce themselves over
// DNS-SD, listed through the system's avahi-daemon as rows of the registry
// (PutStandardDevice), each while the daemon lists its services. Avahi's
// client runs on a thread of its own (its threaded poll); the registry's
// listeners hear the changes on that thread. Without a daemon one line says
// so and the source waits for one; the other sources go on.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CDeviceSearchInterface;

class DnsSdSource {
  public:
    // One line for the user each time the daemon goes missing or comes back.
    using Say = std::function<void(const std::string& line)>;

    DnsSdSource(CDeviceSearchInterface& registry, Say say);
    ~DnsSdSource(); // Stop()
    DnsSdSource(const DnsSdSource&) = delete;
    DnsSdSource& operator=(const DnsSdSource&) = delete;

    // Starts the client thread, which connects to the daemon: never waits
    // for it. False only when the thread itself cannot start (said).
    bool Start();
    // Ends the client thread, waiting at most kStopWaitMs for a daemon that
    // does not answer. The rows stay in the registry. Idempotent.
    void Stop();

    // When the source first had every service the daemon lists for now in
    // the registry, or knew it has nothing to list (no daemon, no bus); none
    // before that.
    std::optional<std::chrono::steady_clock::time_point> ReportedAt() const;

    static constexpr int kStopWaitMs = 1000;

  private:
    struct Impl;
    std::shared_ptr<Impl> m; // shared with a stop that did not finish in time
};

// The process's one source for nasscout-cli, started by the first call, its
// lines on stderr; stopped as the process exits.
void StartDnsSdSource(CDeviceSearchInterface& registry);
// Its ReportedAt(); none while it has not been started.
std::optional<std::chrono::steady_clock::time_point> DnsSdSourceReportedAt();
