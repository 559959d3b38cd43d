// The window's one search thread. The whole search session lives on it, and
// with it every library call the window makes: the library's start, the
// searches, the sends to addresses and the sweep, in order and never two at
// once; the remembered devices are read and written here too. The GUI thread
// only posts requests and reads the counters.
//
// The session lives here, not only its sends: a send held up while the kernel
// waits for ARP then holds back the sweep's own schedule, so the rate the
// session keeps is the rate the datagrams leave at, and its state is never
// seen from two threads.
#pragma once

#include "SearchSession.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class CDeviceSearchInterface;

class SearchThread {
  public:
    using Clock = nasscout::SearchSession::Clock;
    // Runs on the search thread with the time it runs at.
    using Request = std::function<void(nasscout::SearchSession& session, Clock::time_point now)>;

    // How long stop() waits by default. A send blocked on an unresolved
    // neighbour returns once the kernel gives up on it: 3 probes 1 s apart
    // (mcast_solicit, retrans_time_ms) on a stock kernel, so about 3 s.
    static constexpr std::chrono::milliseconds kStopWait{5000};

    // Starts the thread, which starts the library (once per process) and makes
    // the session; memoryPath: where the devices found are remembered, empty
    // for nowhere.
    SearchThread(CDeviceSearchInterface& registry, std::string memoryPath);
    // stop(kStopWait).
    ~SearchThread();
    SearchThread(const SearchThread&) = delete;
    SearchThread& operator=(const SearchThread&) = delete;

    // Runs request on the search thread after those posted before; nothing once stopped.
    void post(Request request);
    // Ends the thread after the call it is in, dropping the requests not yet
    // run; waits at most bound. False when it had not ended by then: it is left
    // to end on its own.
    bool stop(std::chrono::milliseconds bound = kStopWait);

    // As of the last turn of the search thread.
    uint64_t sent() const;
    std::size_t passesWaiting() const;
    // Every request posted so far has run.
    bool settled() const;

  private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
