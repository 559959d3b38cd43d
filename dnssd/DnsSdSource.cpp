#include "DnsSdSource.h"

#include "AvahiThreads.h"
#include "DeviceSearchInterface.h"
#include "DnsSdBrowser.h"
#include "DnsSdDevice.h"

#include <avahi-client/client.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Without a system bus there is nothing to wait on; try again now and then.
const unsigned kBusRetryMs = 5000;

} // namespace

struct DnsSdSource::Impl {
    Impl(CDeviceSearchInterface& r, Say s) : registry(r), say(std::move(s)) {}

    CDeviceSearchInterface& registry;
    Say say;
    std::mutex stopMutex;
    bool stopping = false;
    bool started = false;
    bool quiet = false; // stopping: no more calls to the daemon (poll thread, or under its lock)

    AvahiThreadedPoll* poll = nullptr;
    AvahiTimeout* retryTimer = nullptr;
    AvahiTimeout* rebuildTimer = nullptr;
    bool rebuildArmed = false;
    AvahiClient* client = nullptr;
    std::unique_ptr<DnsSdBrowser> browser;
    std::map<std::string, DnsSdDevice> listed; // what the registry holds of ours, by address

    enum class Said { Nothing, Absent, Lost, Running } said = Said::Nothing;

    mutable std::mutex reportMutex; // set on the client thread, read by the front end's
    std::optional<std::chrono::steady_clock::time_point> reportedAt;

    void Report()
    {
        std::lock_guard<std::mutex> lock(reportMutex);
        if (!reportedAt)
            reportedAt = std::chrono::steady_clock::now();
    }

    const AvahiPoll* Api() const { return avahi_threaded_poll_get(poll); }

    // Many announcements come at once: the rows are made again once for them all.
    void Changed()
    {
        if (rebuildArmed || !rebuildTimer)
            return;
        struct timeval now;
        avahi_elapse_time(&now, 0, 0);
        Api()->timeout_update(rebuildTimer, &now);
        rebuildArmed = true;
    }

    static void OnRebuildTimer(AvahiTimeout*, void* self)
    {
        Impl* impl = static_cast<Impl*>(self);
        impl->rebuildArmed = false;
        impl->Api()->timeout_update(impl->rebuildTimer, nullptr);
        if (!impl->quiet)
            impl->Rebuild();
    }

    void Rebuild()
    {
        std::map<std::string, DnsSdDevice> now;
        if (browser)
            now = BuildDnsSdDevices(browser->Services());
        for (auto it = listed.begin(); it != listed.end();) {
            if (now.count(it->first)) {
                ++it;
                continue;
            }
            registry.RemoveStandardDevice(kSourceDnsSd, it->second.record.ip);
            it = listed.erase(it);
        }
        for (const auto& entry : now) {
            auto it = listed.find(entry.first);
            if (it != listed.end() && it->second.record.compare(entry.second.record) &&
                it->second.web == entry.second.web)
                continue;
            registry.PutStandardDevice(kSourceDnsSd, entry.second.record, entry.second.web);
            listed[entry.first] = entry.second;
        }
        // The rows are in the registry before the report.
        if (browser && browser->AllForNow())
            Report();
    }

    void NewClient()
    {
        int error = 0;
        // NO_FAIL: without a daemon the client waits for one, and says when.
        AvahiClient* c = avahi_client_new(Api(), AVAHI_CLIENT_NO_FAIL, &Impl::OnClientState, this, &error);
        if (c) {
            client = c;
            return;
        }
        if (said != Said::Absent)
            say(std::string("cannot reach the system bus for avahi-daemon (") + avahi_strerror(error) +
                "); DNS-SD devices are listed once it is there");
        said = Said::Absent;
        Report();
        struct timeval when;
        avahi_elapse_time(&when, kBusRetryMs, 0);
        Api()->timeout_update(retryTimer, &when);
    }

    static void OnRetryTimer(AvahiTimeout*, void* self)
    {
        Impl* impl = static_cast<Impl*>(self);
        if (!impl->client && !impl->quiet)
            impl->NewClient();
    }

    static void OnClientState(AvahiClient* c, AvahiClientState state, void* self)
    {
        static_cast<Impl*>(self)->ClientState(c, state);
    }

    void ClientState(AvahiClient* c, AvahiClientState state)
    {
        if (quiet)
            return;
        // The first call comes from inside avahi_client_new.
        client = c;
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            if (said == Said::Absent || said == Said::Lost)
                say("avahi-daemon is running; listing DNS-SD devices");
            said = Said::Running;
            if (!browser) {
                // This host's services too: a share of this machine is one the user can reach.
                browser.reset(new DnsSdBrowser(
                    client, Api(), [this] { Changed(); }, DnsSdSourceTypes(), true));
                browser->Start();
                Changed(); // a browser that could not start has all it will have
            }
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            break; // the daemon renames itself; browsing goes on
        case AVAHI_CLIENT_CONNECTING:
            if (said == Said::Nothing)
                say("avahi-daemon is not running; DNS-SD devices are listed once it is");
            if (said != Said::Lost)
                said = Said::Absent;
            Report(); // nothing to wait for
            break;
        case AVAHI_CLIENT_FAILURE: {
            const int error = avahi_client_errno(c);
            if (said != Said::Lost && said != Said::Absent)
                say(error == AVAHI_ERR_DISCONNECTED
                        ? std::string(
                              "avahi-daemon went away; DNS-SD devices are listed again once it is back")
                        : std::string("avahi-daemon failed (") + avahi_strerror(error) +
                              "); DNS-SD devices are listed again once it is back");
            said = Said::Lost;
            // Its services are no longer listed: their rows go.
            avahi_client_free(c);
            client = nullptr;
            browser.reset();
            Rebuild();
            Report();
            NewClient();
            break;
        }
        }
    }

    void Shutdown()
    {
        if (started)
            avahi_threaded_poll_lock(poll);
        if (client)
            avahi_client_free(client);
        client = nullptr;
        browser.reset();
        if (started) {
            avahi_threaded_poll_unlock(poll);
            avahi_threaded_poll_stop(poll);
        }
        const AvahiPoll* api = Api();
        if (retryTimer)
            api->timeout_free(retryTimer);
        if (rebuildTimer)
            api->timeout_free(rebuildTimer);
        retryTimer = nullptr;
        rebuildTimer = nullptr;
        avahi_threaded_poll_free(poll);
        poll = nullptr;
        started = false;
    }
};

DnsSdSource::DnsSdSource(CDeviceSearchInterface& registry, Say say)
    : m(std::make_shared<Impl>(registry, std::move(say)))
{
}

DnsSdSource::~DnsSdSource() { Stop(); }

bool DnsSdSource::Start()
{
    std::lock_guard<std::mutex> lock(m->stopMutex);
    if (m->started || m->stopping)
        return m->started;
    PrepareAvahiClientThreads();
    m->poll = avahi_threaded_poll_new();
    if (!m->poll) {
        m->say("cannot list DNS-SD devices: out of resources");
        return false;
    }
    const AvahiPoll* api = m->Api();
    m->retryTimer = api->timeout_new(api, nullptr, &Impl::OnRetryTimer, m.get());
    m->rebuildTimer = api->timeout_new(api, nullptr, &Impl::OnRebuildTimer, m.get());
    // The client is made on the client thread: making it calls the daemon,
    // which may be there and not answer.
    struct timeval now;
    avahi_elapse_time(&now, 0, 0);
    api->timeout_update(m->retryTimer, &now);
    if (avahi_threaded_poll_start(m->poll) < 0) {
        m->say("cannot list DNS-SD devices: no thread");
        m->Shutdown();
        return false;
    }
    m->started = true;
    return true;
}

void DnsSdSource::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m->stopMutex);
        if (m->stopping || !m->poll)
            return;
        m->stopping = true;
    }
    // The poll thread may be inside a call to a daemon that does not answer:
    // it holds the poll's lock until libdbus gives up. Shut down on a thread
    // of its own, and wait only so long.
    std::shared_ptr<Impl> impl = m;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([impl, done] {
        if (impl->started)
            avahi_threaded_poll_lock(impl->poll);
        impl->quiet = true;
        if (impl->started)
            avahi_threaded_poll_unlock(impl->poll);
        impl->Shutdown();
        done->set_value();
    }).detach();
    finished.wait_for(std::chrono::milliseconds(kStopWaitMs));
}

std::optional<std::chrono::steady_clock::time_point> DnsSdSource::ReportedAt() const
{
    std::lock_guard<std::mutex> lock(m->reportMutex);
    return m->reportedAt;
}

namespace {

DnsSdSource* g_processSource = nullptr;

} // namespace

void StartDnsSdSource(CDeviceSearchInterface& registry)
{
    static DnsSdSource source(
        registry, [](const std::string& line) { std::fprintf(stderr, "nasscout-cli: %s\n", line.c_str()); });
    g_processSource = &source;
    source.Start();
}

std::optional<std::chrono::steady_clock::time_point> DnsSdSourceReportedAt()
{
    return g_processSource ? g_processSource->ReportedAt() : std::nullopt;
}
