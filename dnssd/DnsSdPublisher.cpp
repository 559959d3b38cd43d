#include "DnsSdPublisher.h"

#include "AvahiClientKeeper.h"
#include "DnsSdBrowser.h"
#include "DnsSdSchedule.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/timeval.h>

#include <strings.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Each collision gives a new name; a LAN full of equal names is not endless.
const int kMaxRenames = 32;

std::string RenamedHost(const std::string& host)
{
    char* next = avahi_alternative_host_name(host.c_str());
    std::string result = next ? next : host + "-2";
    avahi_free(next);
    return result;
}

std::string RenamedService(const std::string& name)
{
    char* next = avahi_alternative_service_name(name.c_str());
    std::string result = next ? next : name + " #2";
    avahi_free(next);
    return result;
}

bool SameHost(const std::string& a, const char* b) { return b && strcasecmp(a.c_str(), b) == 0; }

} // namespace

struct DnsSdPublisher::Impl {
    using Clock = DnsSdSchedule::Clock;

    // What one device's announcement is made of right now.
    struct Publication {
        DnsSdRecord device;
        std::string host;    // the label in use, renamed after a collision
        std::string service; // likewise
        AvahiEntryGroup* group = nullptr;
        bool filled = false;  // false: the group must be (re)filled
        bool failed = false;  // said once; retried when the device changes
        bool refused = false; // the daemon had no room: retried once it may have
    };
    explicit Impl(Say s)
        : say(s),
          keeper(std::move(s),
                 {"publishing the devices", "devices are published once it is",
                  "devices are published again once it is back", "devices are published once it is there"},
                 {[this](AvahiClient*) { ClientRunning(); }, [this] { Renaming(); },
                  [this] { running = false; }, [this] { ForgetClientObjects(); }, nullptr})
    {
    }

    Say say;

    // Shared with Put and Remove; everything else belongs to the poll thread
    // (or to whoever holds the threaded poll's lock).
    std::mutex wantedMutex;
    DnsSdSchedule schedule;
    std::optional<Clock::time_point> armedFor; // the schedule timer's time
    bool stopping = false;
    int wakeFd = -1;

    AvahiClientKeeper keeper; // the poll thread and the client
    AvahiWatch* wakeWatch = nullptr;
    AvahiTimeout* scheduleTimer = nullptr;
    bool running = false;                        // the daemon's server is running
    std::unique_ptr<DnsSdBrowser> browser;       // made when a client runs, dropped with it
    std::map<std::string, DnsSdRecord> admitted; // what the schedule lets out, by address
    std::map<std::string, Publication> published;
    bool room = false;        // an object of ours went since the last refusal
    bool saidRefused = false; // the summary line for the refusals of now

    const AvahiPoll* Api() const { return keeper.Api(); }
    AvahiClient* Client() const { return keeper.Client(); }

    void Wake()
    {
        uint64_t one = 1;
        // A full counter already means "wake up"; nothing to do then.
        ssize_t ignored = write(wakeFd, &one, sizeof one);
        (void)ignored;
    }

    // Under wantedMutex, after a change to the schedule: the poll thread only
    // needs waking when something is due before its timer.
    void WakeIfSooner()
    {
        if (stopping || wakeFd < 0)
            return;
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> next = schedule.NextDue(now);
        if (next && (!armedFor || *next < *armedFor)) {
            armedFor = *next; // one wake is enough until the poll thread sets it
            Wake();
        }
    }

    static void OnWake(AvahiWatch*, int fd, AvahiWatchEvent, void* self)
    {
        uint64_t count;
        ssize_t ignored = read(fd, &count, sizeof count);
        (void)ignored;
        static_cast<Impl*>(self)->Tick();
    }

    static void OnScheduleTimer(AvahiTimeout*, void* self) { static_cast<Impl*>(self)->Tick(); }

    // Lets out what the schedule says is due, and sets the timer for the rest.
    void Tick()
    {
        if (keeper.Quiet())
            return;
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> next;
        bool changed = false;
        {
            std::lock_guard<std::mutex> lock(wantedMutex);
            changed = !schedule.Poll(now).empty();
            if (changed)
                admitted = schedule.Announced();
            next = schedule.NextDue(now);
            armedFor = next;
        }
        if (scheduleTimer) {
            if (next) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*next - now).count();
                struct timeval when;
                avahi_elapse_time(&when, static_cast<unsigned>(ms > 0 ? ms : 0) + 1, 0);
                Api()->timeout_update(scheduleTimer, &when);
            } else {
                Api()->timeout_update(scheduleTimer, nullptr);
            }
        }
        if (changed)
            Reconcile();
    }

    // --- the client and its daemon ---

    // Everything the client owned went with it.
    void ForgetClientObjects()
    {
        running = false;
        browser.reset();
        for (auto& entry : published) {
            entry.second.group = nullptr;
            entry.second.filled = false;
            entry.second.failed = false;
            entry.second.refused = false;
        }
        saidRefused = false;
    }

    void ClientRunning()
    {
        running = true;
        if (!browser)
            browser.reset(new DnsSdBrowser(Client(), Api(), [this] {
                room = true; // a resolver may have gone
                Reconcile();
            }));
        browser->Start();
        Reconcile();
    }

    // The daemon is renaming itself: our records go back to the start and
    // are added again once it runs.
    void Renaming()
    {
        running = false;
        for (auto& entry : published) {
            if (entry.second.group)
                avahi_entry_group_reset(entry.second.group);
            entry.second.filled = false;
        }
    }

    // --- publishing ---

    void Withdraw(Publication& p)
    {
        if (p.group) {
            avahi_entry_group_free(p.group); // withdraws its records
            p.group = nullptr;
            room = true;
        }
    }

    void Reconcile()
    {
        if (keeper.Quiet() || !Client() || !running || !browser || !browser->Settled())
            return;
        for (auto it = published.begin(); it != published.end();) {
            auto w = admitted.find(it->first);
            if (w == admitted.end() || browser->AnnouncesItself(w->second)) {
                Withdraw(it->second);
                it = published.erase(it);
            } else {
                ++it;
            }
        }
        // Once one group is refused the rest would be too: they wait with it.
        bool full = false;
        for (const auto& w : admitted) {
            const DnsSdRecord& device = w.second;
            if (browser->AnnouncesItself(device))
                continue;
            auto it = published.find(device.address);
            if (it == published.end()) {
                Publication p;
                p.device = device;
                p.host = device.hostName;
                p.service = device.serviceName;
                it = published.emplace(device.address, std::move(p)).first;
            } else if (it->second.device != device) {
                Publication& p = it->second;
                // A name the device kept keeps the rename it got.
                if (p.device.hostName != device.hostName)
                    p.host = device.hostName;
                if (p.device.serviceName != device.serviceName)
                    p.service = device.serviceName;
                p.device = device;
                p.filled = false;
                p.failed = false;
            }
            Publication& p = it->second;
            if (p.filled || p.failed)
                continue;
            if (full || (p.refused && !room)) {
                p.refused = true;
                continue;
            }
            p.refused = false;
            Fill(p);
            full = p.refused;
        }
        room = false;
        SayRefusals();
    }

    void SayRefusals()
    {
        std::size_t waiting = 0;
        for (const auto& entry : published)
            if (entry.second.refused && !entry.second.filled)
                ++waiting;
        if (waiting == 0) {
            saidRefused = false;
            return;
        }
        if (saidRefused)
            return;
        saidRefused = true;
        say("avahi-daemon has no room for " + std::to_string(waiting) + " more device(s) (" +
            avahi_strerror(AVAHI_ERR_TOO_MANY_OBJECTS) + "); each is published once room frees up");
    }

    enum class Added { Ok, HostTaken, ServiceTaken, Failed };

    Added AddRecords(Publication& p, int& error)
    {
        AvahiAddress address;
        if (!avahi_address_parse(p.device.address.c_str(), AVAHI_PROTO_INET, &address)) {
            error = AVAHI_ERR_INVALID_ADDRESS;
            return Added::Failed;
        }
        const std::string fqdn = p.host + ".local";
        error = avahi_entry_group_add_address(p.group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                              static_cast<AvahiPublishFlags>(0), fqdn.c_str(), &address);
        if (error == AVAHI_ERR_COLLISION)
            return Added::HostTaken;
        if (error < 0)
            return Added::Failed;
        // avahi_string_list_add puts each item in front: add them last first.
        AvahiStringList* txt = nullptr;
        for (auto item = p.device.txt.rbegin(); item != p.device.txt.rend(); ++item)
            txt = avahi_string_list_add(txt, item->c_str());
        for (int i = 0; i < kDnsSdServiceCount && error >= 0; ++i)
            error = avahi_entry_group_add_service_strlst(
                p.group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, static_cast<AvahiPublishFlags>(0),
                p.service.c_str(), kDnsSdServiceTypes[i], nullptr, fqdn.c_str(), kDnsSdServicePorts[i], txt);
        avahi_string_list_free(txt);
        if (error == AVAHI_ERR_COLLISION)
            return Added::ServiceTaken;
        return error < 0 ? Added::Failed : Added::Ok;
    }

    void Fill(Publication& p)
    {
        if (!p.group) {
            p.group = avahi_entry_group_new(Client(), &Impl::OnGroupState, this);
            if (!p.group) {
                Failed(p, avahi_client_errno(Client()));
                return;
            }
        } else {
            avahi_entry_group_reset(p.group);
        }
        // The daemon lets one host name hold several addresses, so a device
        // named like the machine, another host or another device would add
        // its address to that name: give it a name of its own.
        for (int attempt = 0; attempt <= kMaxRenames && HostNameTaken(p); ++attempt)
            p.host = RenamedHost(p.host);
        for (int attempt = 0; attempt <= kMaxRenames; ++attempt) {
            int error = 0;
            switch (AddRecords(p, error)) {
            case Added::Ok:
                error = avahi_entry_group_commit(p.group);
                if (error < 0)
                    Failed(p, error);
                else
                    p.filled = true;
                return;
            case Added::HostTaken:
                p.host = RenamedHost(p.host);
                break;
            case Added::ServiceTaken:
                p.service = RenamedService(p.service);
                break;
            case Added::Failed:
                avahi_entry_group_reset(p.group);
                Failed(p, error);
                return;
            }
            avahi_entry_group_reset(p.group);
        }
        Failed(p, AVAHI_ERR_COLLISION);
    }

    bool HostNameTaken(const Publication& p) const
    {
        if (SameHost(p.host, avahi_client_get_host_name(Client())) || browser->HostTaken(p.host))
            return true;
        for (const auto& entry : published)
            if (&entry.second != &p && SameHost(entry.second.host, p.host.c_str()))
                return true;
        return false;
    }

    void Failed(Publication& p, int error)
    {
        if (error == AVAHI_ERR_TOO_MANY_OBJECTS) {
            // Said once for all of them (SayRefusals); no group is kept.
            Withdraw(p);
            room = false;
            p.refused = true;
            return;
        }
        p.failed = true;
        say("cannot publish " + p.device.serviceName + " (" + p.device.address +
            ") over DNS-SD: " + avahi_strerror(error));
    }

    static void OnGroupState(AvahiEntryGroup* g, AvahiEntryGroupState state, void* self)
    {
        static_cast<Impl*>(self)->GroupState(g, state);
    }

    void GroupState(AvahiEntryGroup* g, AvahiEntryGroupState state)
    {
        if (keeper.Quiet() || (state != AVAHI_ENTRY_GROUP_COLLISION && state != AVAHI_ENTRY_GROUP_FAILURE))
            return;
        for (auto& entry : published) {
            Publication& p = entry.second;
            if (p.group != g)
                continue;
            if (state == AVAHI_ENTRY_GROUP_FAILURE) {
                Failed(p, avahi_client_errno(avahi_entry_group_get_client(g)));
                return;
            }
            // Another host holds one of the names; which one is not told.
            p.host = RenamedHost(p.host);
            p.service = RenamedService(p.service);
            Fill(p);
            return;
        }
    }

    // --- the end ---

    // Freeing the client closes its connection first, so that freeing its
    // groups and resolvers needs no call to the daemon: the daemon withdraws
    // everything of a client that went. Freeing each group would wait for
    // an answer per group.
    void Shutdown()
    {
        keeper.Shutdown(
            [this] {
                ForgetClientObjects();
                published.clear();
            },
            [this](const AvahiPoll* api) {
                if (wakeWatch)
                    api->watch_free(wakeWatch);
                if (scheduleTimer)
                    api->timeout_free(scheduleTimer);
                wakeWatch = nullptr;
                scheduleTimer = nullptr;
            });
        close(wakeFd);
        wakeFd = -1;
    }
};

DnsSdPublisher::DnsSdPublisher(Say say) : m(std::make_shared<Impl>(std::move(say))) {}

DnsSdPublisher::~DnsSdPublisher() { Stop(); }

bool DnsSdPublisher::Start()
{
    if (m->keeper.Started())
        return true;
    m->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m->wakeFd < 0 || !m->keeper.Open()) {
        m->say("cannot start publishing over DNS-SD: out of resources");
        if (m->wakeFd >= 0)
            close(m->wakeFd);
        m->wakeFd = -1;
        return false;
    }
    const AvahiPoll* api = m->Api();
    m->wakeWatch = api->watch_new(api, m->wakeFd, AVAHI_WATCH_IN, &Impl::OnWake, m.get());
    m->scheduleTimer = api->timeout_new(api, nullptr, &Impl::OnScheduleTimer, m.get());
    struct timeval now;
    avahi_elapse_time(&now, 0, 0);
    api->timeout_update(m->scheduleTimer, &now); // for devices put before the start
    if (!m->keeper.Run()) {
        m->say("cannot start publishing over DNS-SD: no thread");
        Stop();
        return false;
    }
    return true;
}

void DnsSdPublisher::Put(const DnsSdRecord& device)
{
    std::lock_guard<std::mutex> lock(m->wantedMutex);
    if (m->stopping)
        return;
    m->schedule.Put(device, Impl::Clock::now());
    m->WakeIfSooner();
}

void DnsSdPublisher::Remove(const std::string& address)
{
    std::lock_guard<std::mutex> lock(m->wantedMutex);
    if (m->stopping)
        return;
    m->schedule.Remove(address, Impl::Clock::now());
    m->WakeIfSooner();
}

void DnsSdPublisher::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m->wantedMutex);
        if (m->stopping || !m->keeper.IsOpen())
            return;
        m->stopping = true;
    }
    m->keeper.Hush();
    // The poll thread may be inside a call to a daemon that does not answer
    // (stopped, not gone): it holds the poll's lock until libdbus gives up.
    // Shut down on a thread of its own, and wait only so long.
    std::shared_ptr<Impl> impl = m;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([impl, done] {
        impl->Shutdown();
        done->set_value();
    }).detach();
    if (finished.wait_for(std::chrono::milliseconds(kStopWaitMs)) == std::future_status::ready)
        return;
    m->say("avahi-daemon does not answer; not waiting for it (the devices go when the connection closes)");
}
