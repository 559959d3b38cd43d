// One avahi client kept connected to the system's avahi-daemon on a threaded
// poll of its own: without a daemon it waits for one, without a system bus it
// tries again now and then, and a client that failed is replaced. Each time
// the daemon goes missing or comes back one line says so, once; the owner
// gives the end of each line (what it does) and hears the client's states
// through its hooks, all called on the poll thread.
#pragma once

#include <avahi-client/client.h>
#include <avahi-common/thread-watch.h>

#include <atomic>
#include <functional>
#include <string>

class AvahiClientKeeper {
  public:
    using Say = std::function<void(const std::string& line)>;

    // What follows "avahi-daemon is running; " and the like.
    struct Lines {
        std::string running; // the daemon runs
        std::string waiting; // it is not running yet
        std::string back;    // it went away or failed
        std::string bus;     // no system bus to reach it on
    };

    struct Hooks {
        std::function<void(AvahiClient*)> running;
        std::function<void()> renaming;   // the daemon renames itself (collision, registering)
        std::function<void()> connecting; // waiting for a daemon
        std::function<void()> lost;       // the failed client was freed; a new one follows
        std::function<void()> noBus;      // no client could be made; tried again later
    };

    AvahiClientKeeper(Say say, Lines lines, Hooks hooks);
    AvahiClientKeeper(const AvahiClientKeeper&) = delete;
    AvahiClientKeeper& operator=(const AvahiClientKeeper&) = delete;

    // Makes the threaded poll and the retry timer; false when out of resources.
    bool Open();
    bool IsOpen() const { return poll != nullptr; }
    // Starts the poll thread, which makes the client: making it calls the
    // daemon, which may be there and not answer. False when no thread starts.
    bool Run();
    bool Started() const { return started; }
    const AvahiPoll* Api() const { return avahi_threaded_poll_get(poll); }
    // The client of now; none while the daemon cannot be reached.
    AvahiClient* Client() const { return client; }

    // Stopping: no more calls to the daemon, from the hooks or the owner.
    void Hush() { quiet = true; }
    bool Quiet() const { return quiet; }
    void Lock();   // the poll's lock, once it runs
    void Unlock(); // likewise

    // Frees the client under the poll's lock (closing the connection first,
    // so that what it owned goes without a call to the daemon), then
    // underLock; stops the thread, lets the owner free its own watches and
    // timers, and frees the poll.
    void Shutdown(const std::function<void()>& underLock,
                  const std::function<void(const AvahiPoll*)>& freeOwn);

  private:
    enum class Said { Nothing, Absent, Lost, Running };

    void NewClient();
    void ArmRetryTimer();
    void ClientState(AvahiClient* c, AvahiClientState state);
    static void OnClientState(AvahiClient* c, AvahiClientState state, void* self);
    static void OnRetryTimer(AvahiTimeout*, void* self);

    Say say;
    Lines lines;
    Hooks hooks;
    AvahiThreadedPoll* poll = nullptr;
    AvahiTimeout* retryTimer = nullptr;
    AvahiClient* client = nullptr;
    bool started = false;
    std::atomic<bool> quiet{false};
    Said said = Said::Nothing;
};
