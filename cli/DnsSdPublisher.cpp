/*
 * Announces devices over DNS-SD through avahi-daemon, leaving out those its browser finds
 * announcing themselves. Put and Remove only edit a mutex-guarded map of wanted records and signal
 * an eventfd; the poll thread then runs Reconcile, which brings the published entry groups in line
 * with that map. Client callbacks decide when publishing is possible, and group callbacks rename
 * after a collision and fill the group again. Start builds poll, watch, timer and client before
 * the thread runs. Stop takes them down but keeps the wanted records, so a later Start publishes
 * them again.
 */
#include "DnsSdPublisher.h"

#include "DnsSdBrowser.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Without a system bus there is nothing to wait on; try again now and then.
const unsigned kBusRetryMs = 5000;
// Each collision gives a new name; a LAN full of equal names is not endless.
const int kMaxRenames = 32;

// "nas" becomes "nas-2", then "nas-3". Avahi returns null for a name it does not accept, and the
// suffix is then added by hand.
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

} // namespace

struct DnsSdPublisher::Impl {
    // What one device's announcement is made of right now.
    struct Publication {
        DnsSdRecord device;
        std::string host;    // the label in use, renamed after a collision
        std::string service; // likewise
        AvahiEntryGroup* group = nullptr;
        bool filled = false; // false: the group must be (re)filled
        bool failed = false; // said once; retried when the device changes
    };
    explicit Impl(Say s) : say(std::move(s)) {}

    // Runs on the poll thread as well as in Start's caller, so it must not call Stop, which joins
    // that thread.
    Say say;

    // Shared with Put and Remove; everything else belongs to the poll thread
    // (or to whoever holds the threaded poll's lock).
    std::mutex wantedMutex;
    std::map<std::string, DnsSdRecord> wanted;
    int wakeFd = -1;

    AvahiThreadedPoll* poll = nullptr;
    AvahiWatch* wakeWatch = nullptr;
    AvahiTimeout* retryTimer = nullptr;
    AvahiClient* client = nullptr;
    bool running = false; // the daemon's server is running
    bool started = false;
    std::unique_ptr<DnsSdBrowser> browser; // made when a client runs, dropped with it
    std::map<std::string, Publication> published;

    // The last thing told about the daemon, so that each change is said once. A restart goes from
    // Running to Lost (said), stays Lost through CONNECTING in silence, then back to Running
    // (said).
    enum class Said { Nothing, Absent, Lost, Running } said = Said::Nothing;

    const AvahiPoll* Api() const { return avahi_threaded_poll_get(poll); }

    void Wake()
    {
        uint64_t one = 1;
        // A full counter already means "wake up"; nothing to do then.
        ssize_t ignored = write(wakeFd, &one, sizeof one);
        (void)ignored;
    }

    static void OnWake(AvahiWatch*, int fd, AvahiWatchEvent, void* self)
    {
        uint64_t count;
        // Reading sets the counter back to zero; left unread, the descriptor would stay readable
        // and the watch would keep firing.
        ssize_t ignored = read(fd, &count, sizeof count);
        (void)ignored;
        static_cast<Impl*>(self)->Reconcile();
    }

    // --- the client and its daemon ---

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
                "); devices are published once it is there");
        said = Said::Absent;
        ArmRetryTimer();
    }

    // Everything the client owned went with it.
    void ForgetClientObjects()
    {
        client = nullptr;
        running = false;
        browser.reset();
        // The group handles are dead once the client is freed. Clearing filled and failed gives
        // each device a new try; host and service keep their renames.
        for (auto& entry : published) {
            entry.second.group = nullptr;
            entry.second.filled = false;
            entry.second.failed = false;
        }
    }

    static void OnClientState(AvahiClient* c, AvahiClientState state, void* self)
    {
        static_cast<Impl*>(self)->ClientState(c, state);
    }

    void ClientState(AvahiClient* c, AvahiClientState state)
    {
        // The first call comes from inside avahi_client_new.
        client = c;
        // client is set before the switch because RUNNING can arrive before avahi_client_new has
        // returned, and both the browser and Fill need it.
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            running = true;
            if (said == Said::Absent || said == Said::Lost)
                say("avahi-daemon is running; publishing the devices");
            said = Said::Running;
            // One browser serves the client through later RUNNING states; its callback runs
            // Reconcile again.
            if (!browser)
                browser.reset(new DnsSdBrowser(client, Api(), [this] { Reconcile(); }));
            browser->Start();
            Reconcile();
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The daemon is renaming itself: our records go back to the start
            // and are added again once it runs.
            running = false;
            // Groups are emptied but kept; with filled false, Reconcile can fill them again under
            // the names already in use.
            for (auto& entry : published) {
                if (entry.second.group)
                    avahi_entry_group_reset(entry.second.group);
                entry.second.filled = false;
            }
            break;
        case AVAHI_CLIENT_CONNECTING:
            running = false;
            if (said == Said::Nothing)
                say("avahi-daemon is not running; devices are published once it is");
            if (said != Said::Lost)
                said = Said::Absent;
            break;
        case AVAHI_CLIENT_FAILURE: {
            const int error = avahi_client_errno(c);
            if (said != Said::Lost && said != Said::Absent)
                say(error == AVAHI_ERR_DISCONNECTED
                        ? std::string("avahi-daemon went away; devices are published again once it is back")
                        : std::string("avahi-daemon failed (") + avahi_strerror(error) +
                              "); devices are published again once it is back");
            said = Said::Lost;
            // A client that failed stays failed: a new one waits for the daemon.
            avahi_client_free(c);
            // Must come before NewClient: its callback can set client, running and browser before
            // it returns, and forgetting afterwards would throw those away.
            ForgetClientObjects();
            NewClient();
            break;
        }
        }
    }

    // --- publishing ---

    void Reconcile()
    {
        // Leaving early loses nothing: wanted keeps the state to reach, and RUNNING or the
        // browser's callback leads back here.
        if (!client || !running || !browser || !browser->Settled())
            return;
        std::map<std::string, DnsSdRecord> now;
        {
            std::lock_guard<std::mutex> lock(wantedMutex);
            // Copied so that the mutex is not held during calls to the daemon; Put and Remove need
            // not wait for them.
            now = wanted;
        }
        // Withdrawals come first so that names are free for additions. If a device's old address
        // is gone and its new one wanted in the same pass, the new entry keeps "nas" instead of
        // becoming "nas-2".
        for (auto it = published.begin(); it != published.end();) {
            auto w = now.find(it->first);
            if (w == now.end() || browser->AnnouncesItself(w->second)) {
                if (it->second.group)
                    avahi_entry_group_free(it->second.group); // withdraws its records
                it = published.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& w : now) {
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
            // A failed publication is left alone, otherwise each wake would try and report it
            // again.
            if (!it->second.filled && !it->second.failed)
                Fill(it->second);
        }
    }

    enum class Added { Ok, HostTaken, ServiceTaken, Failed };

    // Needs an empty group. The result tells Fill which name to change, and error holds Avahi's
    // code; nothing is announced until Fill commits.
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
        // Stops at the first error, which is then judged below. A null host would point the
        // service at this machine, so fqdn names the device.
        for (int i = 0; i < kDnsSdServiceCount && error >= 0; ++i)
            error = avahi_entry_group_add_service_strlst(
                p.group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, static_cast<AvahiPublishFlags>(0),
                p.service.c_str(), kDnsSdServiceTypes[i], nullptr, fqdn.c_str(), kDnsSdServicePorts[i], txt);
        avahi_string_list_free(txt);
        if (error == AVAHI_ERR_COLLISION)
            return Added::ServiceTaken;
        return error < 0 ? Added::Failed : Added::Ok;
    }

    // Needs a running client. Empties or creates the group, picks names and adds the records; each
    // way out sets filled or failed.
    void Fill(Publication& p)
    {
        if (!p.group) {
            p.group = avahi_entry_group_new(client, &Impl::OnGroupState, this);
            if (!p.group) {
                Failed(p, avahi_client_errno(client));
                return;
            }
        } else {
            avahi_entry_group_reset(p.group);
        }
        // The daemon lets one host name hold several addresses, so two of our
        // devices with one name would merge into one host: keep them apart.
        for (int attempt = 0; attempt <= kMaxRenames && HostNameTaken(p); ++attempt)
            p.host = RenamedHost(p.host);
        for (int attempt = 0; attempt <= kMaxRenames; ++attempt) {
            int error = 0;
            switch (AddRecords(p, error)) {
            case Added::Ok:
                // Commit only hands the records over; a clash with another host on the network
                // shows up later, in GroupState.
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
            // A service collision comes after the address record was added, so the group is
            // emptied before the next try adds that record again.
            avahi_entry_group_reset(p.group);
        }
        Failed(p, AVAHI_ERR_COLLISION);
    }

    // p must be an element of published, as it is recognised by its place in memory. Failed and
    // unfilled publications count too.
    bool HostNameTaken(const Publication& p) const
    {
        for (const auto& entry : published)
            if (&entry.second != &p && entry.second.host == p.host)
                return true;
        return false;
    }

    void Failed(Publication& p, int error)
    {
        p.failed = true;
        say("cannot publish " + p.device.serviceName + " (" + p.device.address +
            ") over DNS-SD: " + avahi_strerror(error));
    }

    static void OnGroupState(AvahiEntryGroup* g, AvahiEntryGroupState state, void* self)
    {
        static_cast<Impl*>(self)->GroupState(g, state);
    }

    // The callback brings only the group handle, so the publication is found by comparing handles.
    void GroupState(AvahiEntryGroup* g, AvahiEntryGroupState state)
    {
        if (state != AVAHI_ENTRY_GROUP_COLLISION && state != AVAHI_ENTRY_GROUP_FAILURE)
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

    // --- retrying without a bus ---

    void ArmRetryTimer()
    {
        if (!retryTimer)
            return;
        struct timeval when;
        // An absolute time 5000 ms from now. An Avahi timeout fires once, so NewClient arms it
        // anew after each failed try.
        avahi_elapse_time(&when, kBusRetryMs, 0);
        Api()->timeout_update(retryTimer, &when);
    }

    static void OnRetryTimer(AvahiTimeout*, void* self)
    {
        Impl* impl = static_cast<Impl*>(self);
        if (!impl->client)
            impl->NewClient();
    }

    void WithdrawAll()
    {
        // Groups must go before Stop frees the client, which would free them as well and leave
        // these handles dangling.
        for (auto& entry : published)
            if (entry.second.group)
                avahi_entry_group_free(entry.second.group);
        published.clear();
    }
};

DnsSdPublisher::DnsSdPublisher(Say say) : m(new Impl(std::move(say))) {}

DnsSdPublisher::~DnsSdPublisher() { Stop(); }

bool DnsSdPublisher::Start()
{
    if (m->started)
        return true;
    m->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m->poll = m->wakeFd >= 0 ? avahi_threaded_poll_new() : nullptr;
    if (!m->poll) {
        m->say("cannot start publishing over DNS-SD: out of resources");
        if (m->wakeFd >= 0)
            close(m->wakeFd);
        m->wakeFd = -1;
        return false;
    }
    const AvahiPoll* api = m->Api();
    // Watch and timer exist before NewClient, which arms the timer if the bus cannot be reached.
    // The thread is not running yet, so no lock is needed.
    m->wakeWatch = api->watch_new(api, m->wakeFd, AVAHI_WATCH_IN, &Impl::OnWake, m.get());
    m->retryTimer = api->timeout_new(api, nullptr, &Impl::OnRetryTimer, m.get());
    m->NewClient();
    if (avahi_threaded_poll_start(m->poll) < 0) {
        m->say("cannot start publishing over DNS-SD: no thread");
        // started is still false, so Stop skips the lock and the join and only frees what was
        // built.
        Stop();
        return false;
    }
    m->started = true;
    return true;
}

// Works before Start too: wakeFd is then -1, and the record waits in wanted until a Reconcile can
// publish it.
void DnsSdPublisher::Put(const DnsSdRecord& device)
{
    {
        std::lock_guard<std::mutex> lock(m->wantedMutex);
        m->wanted[device.address] = device;
    }
    if (m->wakeFd >= 0)
        m->Wake();
}

void DnsSdPublisher::Remove(const std::string& address)
{
    {
        std::lock_guard<std::mutex> lock(m->wantedMutex);
        m->wanted.erase(address);
    }
    if (m->wakeFd >= 0)
        m->Wake();
}

// poll tells whether there is anything to stop, so a second call, or the destructor after Stop,
// returns at once.
void DnsSdPublisher::Stop()
{
    if (!m->poll)
        return;
    if (m->started)
        avahi_threaded_poll_lock(m->poll);
    m->WithdrawAll();
    if (m->client)
        avahi_client_free(m->client);
    m->ForgetClientObjects();
    if (m->started) {
        // Unlock before stopping: stop waits for the thread to end, and the thread needs the lock
        // to get there.
        avahi_threaded_poll_unlock(m->poll);
        avahi_threaded_poll_stop(m->poll);
    }
    const AvahiPoll* api = m->Api();
    if (m->wakeWatch)
        api->watch_free(m->wakeWatch);
    if (m->retryTimer)
        api->timeout_free(m->retryTimer);
    m->wakeWatch = nullptr;
    m->retryTimer = nullptr;
    avahi_threaded_poll_free(m->poll);
    m->poll = nullptr;
    close(m->wakeFd);
    m->wakeFd = -1;
    m->started = false;
}
