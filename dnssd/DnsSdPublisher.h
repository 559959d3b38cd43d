// Announces devices over DNS-SD through the system's avahi-daemon, so that
// file managers and other DNS-SD browsers list them: per device an address
// record HOST.local and the services _smb._tcp (445) and _http._tcp (80) on it.
// Avahi's client library runs on a thread of its own (its threaded poll);
// Put and Remove only record what is wanted and wake that thread, so they
// never wait for the daemon and may be called from any thread. A device is
// announced once it has been listed for DnsSdSchedule's hold (3 s), and at
// most 10 announcements or withdrawals go out a second.
#pragma once

#include "DnsSdRecord.h"

#include <functional>
#include <memory>
#include <string>

class DnsSdPublisher {
  public:
    // One line for the user each time the daemon goes missing or comes back.
    using Say = std::function<void(const std::string& line)>;

    explicit DnsSdPublisher(Say say);
    ~DnsSdPublisher(); // Stop()
    DnsSdPublisher(const DnsSdPublisher&) = delete;
    DnsSdPublisher& operator=(const DnsSdPublisher&) = delete;

    // Starts the client thread, which connects to the daemon: never waits for
    // it. Without a daemon it waits for one; false only when the thread
    // itself cannot start (said through Say).
    bool Start();
    // Publishes the device, or publishes it anew when it changed. A device
    // that already announces itself over DNS-SD at its address is left alone.
    void Put(const DnsSdRecord& device);
    // Withdraws the device published under this address, if any.
    void Remove(const std::string& address);
    // Withdraws everything by closing the connection to the daemon and ends
    // the client thread. Waits at most kStopWaitMs: a daemon that does not
    // answer keeps the client thread in a call, which is then left to end
    // with the program. Idempotent.
    void Stop();

    static constexpr int kStopWaitMs = 1000;

  private:
    struct Impl;
    std::shared_ptr<Impl> m; // shared with a stop that did not finish in time
};
