/*
 * Keeps one avahi client alive from the poll thread. Run arms the retry timer with no delay, so
 * even the first NewClient runs there, and ClientState then follows the client through its states.
 * A failure frees the client and asks for the next one at once; when none can be made, the retry
 * timer asks again later. What was last told is kept in said, so a repeated state stays silent.
 * Open must come before Run, and Shutdown comes last.
 */
#include "AvahiClientKeeper.h"

#include "AvahiThreads.h"

#include <avahi-common/error.h>
#include <avahi-common/timeval.h>

#include <utility>

namespace {

// Without a system bus there is nothing to wait on; try again now and then.
const unsigned kBusRetryMs = 5000;

} // namespace

AvahiClientKeeper::AvahiClientKeeper(Say s, Lines l, Hooks h)
    : say(std::move(s)), lines(std::move(l)), hooks(std::move(h))
{
}

bool AvahiClientKeeper::Open()
{
    PrepareAvahiClientThreads();
    poll = avahi_threaded_poll_new();
    if (!poll)
        return false;
    const AvahiPoll* api = Api();
    // Without a time the timer is created disarmed; Run and ArmRetryTimer set it.
    retryTimer = api->timeout_new(api, nullptr, &AvahiClientKeeper::OnRetryTimer, this);
    return true;
}

bool AvahiClientKeeper::Run()
{
    struct timeval now;
    avahi_elapse_time(&now, 0, 0);
    Api()->timeout_update(retryTimer, &now);
    if (avahi_threaded_poll_start(poll) < 0)
        return false;
    started = true;
    return true;
}

void AvahiClientKeeper::Lock()
{
    // Before the thread runs there is nobody to lock out. Don't call this from a hook: the poll
    // thread already holds the lock during its callbacks.
    if (started)
        avahi_threaded_poll_lock(poll);
}

void AvahiClientKeeper::Unlock()
{
    if (started)
        avahi_threaded_poll_unlock(poll);
}

void AvahiClientKeeper::NewClient()
{
    int error = 0;
    // NO_FAIL: without a daemon the client waits for one, and says when.
    AvahiClient* c =
        avahi_client_new(Api(), AVAHI_CLIENT_NO_FAIL, &AvahiClientKeeper::OnClientState, this, &error);
    if (c) {
        client = c;
        return;
    }
    // Each failed retry comes through here, but only the first speaks: it sets Absent, so the
    // retry 5000 ms later is silent. The noBus hook still runs every time.
    if (said != Said::Absent)
        say(std::string("cannot reach the system bus for avahi-daemon (") + avahi_strerror(error) + "); " +
            lines.bus);
    said = Said::Absent;
    if (hooks.noBus)
        hooks.noBus();
    ArmRetryTimer();
}

void AvahiClientKeeper::ArmRetryTimer()
{
    if (!retryTimer)
        return;
    struct timeval when;
    avahi_elapse_time(&when, kBusRetryMs, 0);
    Api()->timeout_update(retryTimer, &when);
}

void AvahiClientKeeper::OnRetryTimer(AvahiTimeout*, void* self)
{
    AvahiClientKeeper* keeper = static_cast<AvahiClientKeeper*>(self);
    // A client that merely waits for its daemon needs no retry. Once quiet is set no new client
    // may appear, since Shutdown frees the current one.
    if (!keeper->client && !keeper->quiet)
        keeper->NewClient();
}

void AvahiClientKeeper::OnClientState(AvahiClient* c, AvahiClientState state, void* self)
{
    static_cast<AvahiClientKeeper*>(self)->ClientState(c, state);
}

void AvahiClientKeeper::ClientState(AvahiClient* c, AvahiClientState state)
{
    if (quiet)
        return; // stopping: the client is about to be freed
    // The first call comes from inside avahi_client_new.
    client = c;
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        // Coming from Nothing this is silent: a daemon that ran from the start is no news.
        if (said == Said::Absent || said == Said::Lost)
            say("avahi-daemon is running; " + lines.running);
        said = Said::Running;
        if (hooks.running)
            hooks.running(c);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        if (hooks.renaming)
            hooks.renaming();
        break;
    case AVAHI_CLIENT_CONNECTING:
        if (said == Said::Nothing)
            say("avahi-daemon is not running; " + lines.waiting);
        if (said != Said::Lost)
            said = Said::Absent;
        if (hooks.connecting)
            hooks.connecting();
        break;
    case AVAHI_CLIENT_FAILURE: {
        // Read the error before the client is freed below.
        const int error = avahi_client_errno(c);
        if (said != Said::Lost && said != Said::Absent)
            say(error == AVAHI_ERR_DISCONNECTED
                    ? "avahi-daemon went away; " + lines.back
                    : std::string("avahi-daemon failed (") + avahi_strerror(error) + "); " + lines.back);
        said = Said::Lost;
        // A client that failed stays failed: a new one waits for the daemon.
        avahi_client_free(c);
        client = nullptr;
        // The hook runs before NewClient, because avahi_client_new reports the new client's first
        // state from inside the call; the other way round, lost could follow that client's
        // connecting or running.
        if (hooks.lost)
            hooks.lost();
        NewClient();
        break;
    }
    }
}

void AvahiClientKeeper::Shutdown(const std::function<void()>& underLock,
                                 const std::function<void(const AvahiPoll*)>& freeOwn)
{
    Lock();
    if (client)
        avahi_client_free(client);
    client = nullptr;
    if (underLock)
        underLock();
    if (started) {
        // Stopping waits for the thread to end, and the thread needs the lock to get there, so
        // release it first.
        avahi_threaded_poll_unlock(poll);
        avahi_threaded_poll_stop(poll);
    }
    const AvahiPoll* api = Api();
    // With the thread gone no lock is needed. Timers and watches belong to the poll and must be
    // freed before it.
    if (freeOwn)
        freeOwn(api);
    if (retryTimer)
        api->timeout_free(retryTimer);
    retryTimer = nullptr;
    avahi_threaded_poll_free(poll);
    poll = nullptr;
    started = false;
}
