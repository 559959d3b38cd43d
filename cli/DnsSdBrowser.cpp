/*
 * Follows each service from browser to resolver to announcement: Browse opens a resolver for a new
 * remote service, Resolved stores the address and TXT items it reports, and AnnouncesItself
 * compares a device with what is stored. The two maps are linked by the resolver pointer and must
 * lose an entry together. Settling happens once both browsers have reported or the timer has
 * fired, and the changed callback tells the owner to look again.
 */
#include "DnsSdBrowser.h"

#include <avahi-common/timeval.h>

#include <algorithm>
#include <utility>

namespace {

// Browsing first: a device that announces itself must not be announced
// twice. Should a browser never say it has seen everything, publish anyway.
const unsigned kBrowseSettleMs = 3000;

// Browser events that concern no single service carry null names, and a std::string must not be
// built from null.
std::string Utf8Or(const char* text) { return text ? text : ""; }

} // namespace

DnsSdBrowser::DnsSdBrowser(AvahiClient* c, const AvahiPoll* a, Changed ch)
    : client(c), api(a), changed(std::move(ch))
{
    // Created without a time, the timer stays idle until Start arms it.
    settleTimer = api->timeout_new(api, nullptr, &DnsSdBrowser::OnSettleTimer, this);
}

DnsSdBrowser::~DnsSdBrowser()
{
    if (settleTimer)
        api->timeout_free(settleTimer);
}

void DnsSdBrowser::Start()
{
    if (browsers[0] || browsers[1])
        return;
    for (int i = 0; i < kDnsSdServiceCount; ++i)
        browsers[i] = avahi_service_browser_new(
            client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, kDnsSdServiceTypes[i], nullptr,
            static_cast<AvahiLookupFlags>(0), &DnsSdBrowser::OnBrowse, this);
    // One missing browser is enough to give up waiting, as the count in Browse needs a report from
    // both.
    if (!browsers[0] || !browsers[1]) {
        settled = true; // cannot look: publish rather than not at all
        return;
    }
    ArmSettleTimer(true);
}

void DnsSdBrowser::OnBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                            AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                            AvahiLookupResultFlags flags, void* self)
{
    static_cast<DnsSdBrowser*>(self)->Browse(interface, protocol, event, name, type, domain, flags);
}

void DnsSdBrowser::Browse(AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                          const char* name, const char* type, const char* domain,
                          AvahiLookupResultFlags flags)
{
    // Interface and protocol are part of the key, so a service seen on two interfaces gets two
    // resolvers and each can be removed on its own.
    auto key = std::make_tuple(interface, protocol, Utf8Or(name), Utf8Or(type), Utf8Or(domain));
    switch (event) {
    case AVAHI_BROWSER_NEW: {
        // Local services are ours, or the machine's own: never a device's.
        if ((flags & AVAHI_LOOKUP_RESULT_LOCAL) || resolvers.count(key))
            return;
        // Asks for an IPv4 address even when the service was seen over IPv6.
        AvahiServiceResolver* r =
            avahi_service_resolver_new(client, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                       static_cast<AvahiLookupFlags>(0), &DnsSdBrowser::OnResolve, this);
        if (r)
            resolvers[key] = r;
        break;
    }
    case AVAHI_BROWSER_REMOVE: {
        auto found = resolvers.find(key);
        if (found == resolvers.end())
            return;
        // Erased before the resolver is freed, since the pointer is the key and a later resolver
        // could get the same address. The callback comes last, when both maps agree.
        announced.erase(found->second);
        avahi_service_resolver_free(found->second);
        resolvers.erase(found);
        changed();
        break;
    }
    case AVAHI_BROWSER_ALL_FOR_NOW:
        // With two services the first report makes the count 1 and the second settles it. If the
        // timer came first, the count is left alone and the callback isn't repeated.
        if (!settled && ++browsersSettled >= kDnsSdServiceCount) {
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

void DnsSdBrowser::OnResolve(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                             const char*, const char*, const char*, const char*, const AvahiAddress* address,
                             uint16_t, AvahiStringList* txt, AvahiLookupResultFlags, void* self)
{
    static_cast<DnsSdBrowser*>(self)->Resolved(r, event, address, txt);
}

void DnsSdBrowser::Resolved(AvahiServiceResolver* r, AvahiResolverEvent event, const AvahiAddress* address,
                            AvahiStringList* txt)
{
    if (event != AVAHI_RESOLVER_FOUND || !address)
        return; // kept open: it reports again when the service changes
    char text[AVAHI_ADDRESS_STR_MAX];
    avahi_address_snprint(text, sizeof text, address);
    Announcement a;
    a.address = text;
    // TXT items are counted bytes that may contain zeros, so the size is passed along.
    for (AvahiStringList* item = txt; item; item = avahi_string_list_get_next(item))
        a.txt.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(item)),
                           avahi_string_list_get_size(item));
    // Replaces what this resolver reported earlier, so only its latest address and items count.
    announced[r] = std::move(a);
    changed();
}

// Our own TXT items on the device's address mean another bridge like this
// one, not the device.
bool DnsSdBrowser::AnnouncesItself(const DnsSdRecord& device) const
{
    for (const auto& entry : announced) {
        const Announcement& a = entry.second;
        if (a.address != device.address)
            continue;
        // An announcement with all of the device's items, and perhaps more, counts as bridged: for
        // items a and b, one with a, b and c is a bridge's, one with only a is the device's own. A
        // device without TXT items matches every announcement, so the result is then false.
        bool bridged = std::all_of(device.txt.begin(), device.txt.end(), [&](const std::string& item) {
            return std::find(a.txt.begin(), a.txt.end(), item) != a.txt.end();
        });
        if (!bridged)
            return true;
    }
    return false;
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
        // A null time disables the timer but keeps it allocated for the destructor to free.
        api->timeout_update(settleTimer, nullptr);
        return;
    }
    struct timeval when;
    // Sets the deadline to 3000 ms from now, without jitter.
    avahi_elapse_time(&when, kBrowseSettleMs, 0);
    api->timeout_update(settleTimer, &when);
}
