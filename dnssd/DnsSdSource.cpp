#include "DnsSdSource.h"

#include "AvahiClientKeeper.h"
#include "DeviceSearchInterface.h"
#include "DnsSdBrowser.h"
#include "DnsSdDevice.h"

#include <avahi-common/timeval.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <thread>

struct DnsSdSource::Impl {
    Impl(CDeviceSearchInterface& r, Say s)
        : registry(r), say(s), keeper(std::move(s),
                                      {"listing DNS-SD devices", "DNS-SD devices are listed once it is",
                                       "DNS-SD devices are listed again once it is back",
                                       "DNS-SD devices are listed once it is there"},
                                      {[this](AvahiClient* c) { ClientRunning(c); }, nullptr,
                                       [this] { Report(); }, [this] { ClientLost(); }, [this] { Report(); }})
    {
    }

    CDeviceSearchInterface& registry;
    Say say;
    std::mutex stopMutex;
    bool stopping = false;

    AvahiClientKeeper keeper; // the poll thread and the client
    AvahiTimeout* rebuildTimer = nullptr;
    bool rebuildArmed = false;
    std::unique_ptr<DnsSdBrowser> browser;
    std::map<std::string, DnsSdDevice> listed; // what the registry holds of ours, by address

    mutable std::mutex reportMutex; // set on the client thread, read by the front end's
    std::optional<std::chrono::steady_clock::time_point> reportedAt;

    void Report()
    {
        std::lock_guard<std::mutex> lock(reportMutex);
        if (!reportedAt)
            reportedAt = std::chrono::steady_clock::now();
    }

    const AvahiPoll* Api() const { return keeper.Api(); }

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
        if (!impl->keeper.Quiet())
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

    void ClientRunning(AvahiClient* client)
    {
        if (!browser) {
            // This host's services too: a share of this machine is one the user can reach.
            browser.reset(new DnsSdBrowser(
                client, Api(), [this] { Changed(); }, DnsSdSourceTypes(), true));
            browser->Start();
            Changed(); // a browser that could not start has all it will have
        }
    }

    // Its services are no longer listed: their rows go.
    void ClientLost()
    {
        browser.reset();
        Rebuild();
        Report();
    }

    void Shutdown()
    {
        keeper.Shutdown([this] { browser.reset(); },
                        [this](const AvahiPoll* api) {
                            if (rebuildTimer)
                                api->timeout_free(rebuildTimer);
                            rebuildTimer = nullptr;
                        });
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
    if (m->keeper.Started() || m->stopping)
        return m->keeper.Started();
    if (!m->keeper.Open()) {
        m->say("cannot list DNS-SD devices: out of resources");
        return false;
    }
    const AvahiPoll* api = m->Api();
    m->rebuildTimer = api->timeout_new(api, nullptr, &Impl::OnRebuildTimer, m.get());
    if (!m->keeper.Run()) {
        m->say("cannot list DNS-SD devices: no thread");
        m->Shutdown();
        return false;
    }
    return true;
}

void DnsSdSource::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m->stopMutex);
        if (m->stopping || !m->keeper.IsOpen())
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
        impl->keeper.Lock();
        impl->keeper.Hush();
        impl->keeper.Unlock();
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
