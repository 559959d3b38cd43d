/*
 * Turns browse events into a table of resolved services. Browse enters a new service under its key
 * and either opens a lasting resolver or queues it for Pump, which starts one-shot resolves with a
 * pause between them; Resolved stores the answer and calls changed. The refresh timer queues the
 * one-shot services again. The counters held and inFlight must match the open resolvers: one
 * belonging to a held service counts in the first, any other in the second. Nothing here locks, so
 * calls must come from the poll thread or under its lock.
 */
#include "DnsSdBrowser.h"

#include <avahi-common/timeval.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

// Browsing first: a device that announces itself must not be announced
// twice. Should a browser never say it has seen everything, publish anyway.
const unsigned kBrowseSettleMs = 3000;
// How often the services without an open resolver are resolved again.
const unsigned kRefreshMs = 30000;

// Avahi passes a null name and type with events that concern no single service, and a std::string
// must not be built from null.
std::string Utf8Or(const char* text) { return text ? text : ""; }

std::string Lower(std::string text)
{
    // Only ASCII letters change, whatever the locale; the bytes of UTF-8 sequences pass through
    // untouched.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// "name.local" or "name.local." -> "name"; other domains stay whole.
std::string HostLabel(const char* host)
{
    std::string name = Lower(Utf8Or(host));
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    const std::string local = ".local";
    // "NAS.local." arrives here as "nas.local" and becomes "nas". The name must be longer than the
    // suffix, so a bare ".local" is not cut to nothing.
    if (name.size() > local.size() && name.compare(name.size() - local.size(), local.size(), local) == 0)
        name.resize(name.size() - local.size());
    return name;
}

} // namespace

DnsSdBrowser::DnsSdBrowser(AvahiClient* c, const AvahiPoll* a, Changed ch, std::vector<std::string> t,
                           bool local)
    : client(c), api(a), changed(std::move(ch)), types(std::move(t)), localToo(local)
{
    // All three timers start disarmed: Start sets the first two, Pump the third.
    settleTimer = api->timeout_new(api, nullptr, &DnsSdBrowser::OnSettleTimer, this);
    refreshTimer = api->timeout_new(api, nullptr, &DnsSdBrowser::OnRefreshTimer, this);
    pumpTimer = api->timeout_new(api, nullptr, &DnsSdBrowser::OnPumpTimer, this);
}

DnsSdBrowser::~DnsSdBrowser()
{
    if (settleTimer)
        api->timeout_free(settleTimer);
    if (refreshTimer)
        api->timeout_free(refreshTimer);
    if (pumpTimer)
        api->timeout_free(pumpTimer);
}

void DnsSdBrowser::Start()
{
    if (!browsers.empty())
        return;
    bool all = true;
    for (const std::string& type : types) {
        // A browser that could not be made is stored as null, so the list is non-empty after the
        // first Start with types, and later calls return early.
        browsers.push_back(avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                     type.c_str(), nullptr, static_cast<AvahiLookupFlags>(0),
                                                     &DnsSdBrowser::OnBrowse, this));
        all = all && browsers.back();
    }
    if (!all) {
        settled = true; // cannot look: publish rather than not at all
        browsingFailed = true;
        return;
    }
    ArmSettleTimer(true);
    ArmRefreshTimer();
}

void DnsSdBrowser::OnBrowse(AvahiServiceBrowser* b, AvahiIfIndex interface, AvahiProtocol protocol,
                            AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                            AvahiLookupResultFlags flags, void* self)
{
    DnsSdBrowser* browser = static_cast<DnsSdBrowser*>(self);
    // Each browser says it once or again later: count browsers, not events.
    if (event == AVAHI_BROWSER_ALL_FOR_NOW && browser->browsersAllForNow.insert(b).second)
        browser->changed();
    browser->Browse(interface, protocol, event, name, type, domain, flags);
}

bool DnsSdBrowser::AllForNow() const
{
    if (browsingFailed)
        return true;
    // The empty check matters before Start: 0 reports of 0 browsers would otherwise pass as
    // complete.
    if (browsers.empty() || browsersAllForNow.size() < browsers.size())
        return false;
    return std::all_of(services.begin(), services.end(),
                       [](const auto& entry) { return entry.second.answered; });
}

AvahiServiceResolver* DnsSdBrowser::NewResolver(const Key& key)
{
    // The service may have been seen over IPv4 or IPv6, but AVAHI_PROTO_INET asks for its IPv4
    // address in either case.
    AvahiServiceResolver* r =
        avahi_service_resolver_new(client, std::get<0>(key), std::get<1>(key), std::get<2>(key).c_str(),
                                   std::get<3>(key).c_str(), std::get<4>(key).c_str(), AVAHI_PROTO_INET,
                                   static_cast<AvahiLookupFlags>(0), &DnsSdBrowser::OnResolve, this);
    // The callback gets only the resolver pointer; this map leads back to the service. On failure
    // nothing is recorded and the caller sees null.
    if (r)
        byResolver[r] = key;
    return r;
}

void DnsSdBrowser::FreeResolver(Service& service)
{
    // Leaves held and inFlight alone: each caller adjusts the counter that this resolver was in.
    if (!service.resolver)
        return;
    byResolver.erase(service.resolver);
    avahi_service_resolver_free(service.resolver);
    service.resolver = nullptr;
}

void DnsSdBrowser::Browse(AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                          const char* name, const char* type, const char* domain,
                          AvahiLookupResultFlags flags)
{
    // Interface and protocol are part of the key, so one service seen on two interfaces over both
    // IPv4 and IPv6 makes four entries, each resolved and removed by itself.
    Key key = std::make_tuple(interface, protocol, Utf8Or(name), Utf8Or(type), Utf8Or(domain));
    switch (event) {
    case AVAHI_BROWSER_NEW: {
        // Local services are ours, or the machine's own: never a device's.
        if ((!localToo && (flags & AVAHI_LOOKUP_RESULT_LOCAL)) || services.count(key))
            return;
        Service& service = services[key];
        // If the resolver cannot be made although a place is free, the service falls through to
        // the queue like those beyond the limit.
        if (held < kHeldResolvers && (service.resolver = NewResolver(key))) {
            service.held = true;
            ++held;
            return;
        }
        service.queued = true;
        queue.push_back(key);
        Pump();
        break;
    }
    case AVAHI_BROWSER_REMOVE: {
        auto found = services.find(key);
        if (found == services.end())
            return;
        Service& service = found->second;
        // Copied now, because the reference dies with the erase below, while Promote must run
        // after it so that it cannot pick the removed service.
        const bool wasHeld = service.held;
        // An open resolver that is not held is a running one-shot; its place is given back here
        // since Resolved will not be called for it. A key still in the queue stays there and Pump
        // drops it.
        if (service.resolver && !service.held)
            --inFlight;
        FreeResolver(service);
        services.erase(found);
        if (wasHeld) {
            --held;
            Promote();
        }
        // Needed even after Promote, which may have turned a running one-shot into a held resolver
        // and so freed a place.
        Pump();
        changed();
        break;
    }
    case AVAHI_BROWSER_ALL_FOR_NOW:
        // Once settled, by this count or by the timer, later reports no longer call changed from
        // here.
        if (!settled && ++browsersSettled >= types.size()) {
            settled = true;
            ArmSettleTimer(false);
            changed();
        }
        break;
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
    case AVAHI_BROWSER_FAILURE:
        break;
    }
}

void DnsSdBrowser::Promote()
{
    // Goes in key order, not in order of arrival, and fills one place per call. If no resolver can
    // be made the place stays free for the next new service or removal.
    for (auto& entry : services) {
        Service& service = entry.second;
        if (service.held)
            continue;
        if (service.resolver) {
            --inFlight; // resolving once already: keep it open instead
        } else if (!(service.resolver = NewResolver(entry.first))) {
            return;
        }
        service.held = true;
        ++held;
        return;
    }
}

void DnsSdBrowser::Pump()
{
    // One resolve now, the next one after the spacing.
    if (pumpArmed || !pumpTimer)
        return;
    // The loop only skips stale keys; it ends after one start. When all 16 places are taken no
    // timer is set, and the next resolve to finish calls Pump again.
    while (inFlight < kResolvesAtOnce && !queue.empty()) {
        Key key = queue.front();
        queue.pop_front();
        auto found = services.find(key);
        // A service removed and found again while its old key waits is in the queue twice: the
        // first key clears queued, the second is dropped here.
        if (found == services.end() || !found->second.queued)
            continue;
        Service& service = found->second;
        service.queued = false;
        // Promote may have given it a held resolver while it waited.
        if (service.resolver)
            continue;
        if (!(service.resolver = NewResolver(key)))
            return; // no room: the next refresh tries again
        ++inFlight;
        struct timeval when;
        avahi_elapse_time(&when, kResolveSpacingMs, 0);
        api->timeout_update(pumpTimer, &when);
        pumpArmed = true;
        return;
    }
}

void DnsSdBrowser::OnPumpTimer(AvahiTimeout*, void* self)
{
    DnsSdBrowser* browser = static_cast<DnsSdBrowser*>(self);
    browser->pumpArmed = false;
    // Disarm before Pump, which may set the same timer again.
    browser->api->timeout_update(browser->pumpTimer, nullptr);
    browser->Pump();
}

void DnsSdBrowser::OnResolve(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                             const char*, const char*, const char*, const char* host,
                             const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                             AvahiLookupResultFlags, void* self)
{
    static_cast<DnsSdBrowser*>(self)->Resolved(r, event, host, address, port, txt);
}

void DnsSdBrowser::Resolved(AvahiServiceResolver* r, AvahiResolverEvent event, const char* host,
                            const AvahiAddress* address, uint16_t port, AvahiStringList* txt)
{
    auto key = byResolver.find(r);
    if (key == byResolver.end())
        return;
    // The entry exists: removing a service also takes its resolver out of byResolver.
    Service& service = services[key->second];
    const bool first = !service.answered;
    service.answered = true;
    // A failed resolve still counts as answered but leaves the earlier announcement in place, so a
    // brief failure does not make a known service vanish.
    const bool found = event == AVAHI_RESOLVER_FOUND && address;
    if (found) {
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        Announcement a;
        a.type = std::get<3>(key->second);
        a.hostName = Utf8Or(host);
        a.port = port;
        a.host = HostLabel(host);
        a.address = text;
        // TXT items are bytes and may contain zeros, so the length is passed along.
        for (AvahiStringList* item = txt; item; item = avahi_string_list_get_next(item))
            a.txt.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(item)),
                               avahi_string_list_get_size(item));
        service.announced = std::move(a);
    }
    if (!service.held) {
        // Resolved once: its place goes to the next one.
        FreeResolver(service);
        --inFlight;
        Pump();
        changed();
    } else if (found || first) {
        changed(); // kept open: it reports again when the service changes
    }
}

// Our own TXT items on the device's address mean another bridge like this
// one, not the device.
bool DnsSdBrowser::AnnouncesItself(const DnsSdRecord& device) const
{
    for (const auto& entry : services) {
        if (!entry.second.announced)
            continue;
        const Announcement& a = *entry.second.announced;
        if (a.address != device.address)
            continue;
        // Items are compared whole. For a device with "a=1" and "b=2", a service carrying both is
        // passed over, even with further items, while one with only "a=1" counts as the device
        // itself.
        bool bridged = std::all_of(device.txt.begin(), device.txt.end(), [&](const std::string& item) {
            return std::find(a.txt.begin(), a.txt.end(), item) != a.txt.end();
        });
        if (!bridged)
            return true;
    }
    return false;
}

bool DnsSdBrowser::HostTaken(const std::string& label) const
{
    const std::string wanted = Lower(label);
    for (const auto& entry : services)
        if (entry.second.announced && entry.second.announced->host == wanted)
            return true;
    return false;
}

std::vector<DnsSdService> DnsSdBrowser::Services() const
{
    std::vector<DnsSdService> found;
    for (const auto& entry : services)
        if (entry.second.announced) {
            const Announcement& a = *entry.second.announced;
            found.push_back(DnsSdService{a.type, a.hostName, a.address, a.port, a.txt});
        }
    return found;
}

void DnsSdBrowser::OnSettleTimer(AvahiTimeout*, void* self)
{
    DnsSdBrowser* browser = static_cast<DnsSdBrowser*>(self);
    browser->settled = true;
    browser->changed();
}

void DnsSdBrowser::ArmSettleTimer(bool on)
{
    if (!settleTimer)
        return;
    if (!on) {
        api->timeout_update(settleTimer, nullptr);
        return;
    }
    struct timeval when;
    avahi_elapse_time(&when, kBrowseSettleMs, 0);
    api->timeout_update(settleTimer, &when);
}

void DnsSdBrowser::OnRefreshTimer(AvahiTimeout*, void* self)
{
    DnsSdBrowser* browser = static_cast<DnsSdBrowser*>(self);
    for (auto& entry : browser->services)
        if (!entry.second.held && !entry.second.resolver && !entry.second.queued) {
            entry.second.queued = true;
            browser->queue.push_back(entry.first);
        }
    browser->Pump();
    // An avahi timer fires once, so it must be set again.
    browser->ArmRefreshTimer();
}

void DnsSdBrowser::ArmRefreshTimer()
{
    if (!refreshTimer)
        return;
    struct timeval when;
    avahi_elapse_time(&when, kRefreshMs, 0);
    api->timeout_update(refreshTimer, &when);
}
