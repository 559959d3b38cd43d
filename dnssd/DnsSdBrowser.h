// Looks for the devices that already announce themselves over DNS-SD, so
// that the publisher leaves them alone, and for the host names other hosts
// hold: browses the services a device is announced under and resolves each
// to its host, address and TXT items. Resolvers count against the daemon's
// objects per client, as the publisher's groups do: only the first
// kHeldResolvers services keep one open (it reports changes as they come);
// the others are resolved once, a few at a time and paced (each resolve may
// cost the daemon queries), and again every refresh.
// Lives on the avahi threaded poll's thread (or under its lock), like the
// client it browses with. The DNS-SD source browses its own service types
// with it, this host's services too.
#pragma once

#include "DnsSdDevice.h"
#include "DnsSdRecord.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

class DnsSdBrowser {
  public:
    static constexpr std::size_t kHeldResolvers = 256;
    static constexpr int kResolvesAtOnce = 16;
    static constexpr unsigned kResolveSpacingMs = 50; // one-shot resolves start 20 a second at most

    // Called when an announcement came, changed or went, when a resolver was
    // freed, and once browsing has settled.
    using Changed = std::function<void()>;

    // types: the publisher's own by default. localToo: also this host's
    // services (the publisher leaves them out: they are ours or the machine's).
    DnsSdBrowser(AvahiClient* client, const AvahiPoll* api, Changed changed,
                 std::vector<std::string> types = {kDnsSdServiceTypes,
                                                   kDnsSdServiceTypes + kDnsSdServiceCount},
                 bool localToo = false);
    // The browsers and resolvers belong to the client and go with it: drop
    // this object once the client is freed.
    ~DnsSdBrowser();
    DnsSdBrowser(const DnsSdBrowser&) = delete;
    DnsSdBrowser& operator=(const DnsSdBrowser&) = delete;

    // Browses each time the client runs, unless already browsing.
    void Start();
    // True once every browser has seen all there is for now, or time is up.
    bool Settled() const { return settled; }
    // True once every browser said it has listed all there is for now and
    // each service it listed has been resolved once (or failed to): what the
    // daemon knows is all in Services(). Never by a timer.
    bool AllForNow() const;
    // Another host announces the device itself at its address.
    bool AnnouncesItself(const DnsSdRecord& device) const;
    // Another host's services point at this host label (without ".local";
    // letters compared without case).
    bool HostTaken(const std::string& label) const;
    // Every service as last resolved.
    std::vector<DnsSdService> Services() const;

  private:
    using Key = std::tuple<AvahiIfIndex, AvahiProtocol, std::string, std::string, std::string>;
    // A service some other host announces, as last resolved.
    struct Announcement {
        std::string type;
        std::string hostName; // as resolved
        uint16_t port = 0;
        std::string host; // lower case, without ".local"
        std::string address;
        std::vector<std::string> txt;
    };
    struct Service {
        AvahiServiceResolver* resolver = nullptr; // open, or resolving once
        bool held = false;                        // its resolver stays open
        bool queued = false;
        bool answered = false; // a resolve of it has ended, found or not
        std::optional<Announcement> announced;
    };

    static void OnBrowse(AvahiServiceBrowser* b, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                         AvahiLookupResultFlags flags, void* self);
    void Browse(AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
                const char* type, const char* domain, AvahiLookupResultFlags flags);
    static void OnResolve(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                          const char*, const char*, const char*, const char* host,
                          const AvahiAddress* address, uint16_t, AvahiStringList* txt, AvahiLookupResultFlags,
                          void* self);
    void Resolved(AvahiServiceResolver* r, AvahiResolverEvent event, const char* host,
                  const AvahiAddress* address, uint16_t port, AvahiStringList* txt);
    AvahiServiceResolver* NewResolver(const Key& key);
    void FreeResolver(Service& service);
    // One-shot resolves while fewer than kResolvesAtOnce run.
    void Pump();
    // A held resolver went: the next service without one gets its place.
    void Promote();
    static void OnSettleTimer(AvahiTimeout*, void* self);
    void ArmSettleTimer(bool on);
    static void OnPumpTimer(AvahiTimeout*, void* self);
    static void OnRefreshTimer(AvahiTimeout*, void* self);
    void ArmRefreshTimer();

    AvahiClient* client;
    const AvahiPoll* api;
    Changed changed;
    AvahiTimeout* settleTimer = nullptr;
    AvahiTimeout* refreshTimer = nullptr;
    AvahiTimeout* pumpTimer = nullptr;
    bool pumpArmed = false;
    std::vector<std::string> types;
    bool localToo;
    std::vector<AvahiServiceBrowser*> browsers; // one per type, once started
    std::size_t browsersSettled = 0;
    std::set<AvahiServiceBrowser*> browsersAllForNow;
    bool browsingFailed = false;
    bool settled = false;
    std::map<Key, Service> services;
    std::map<AvahiServiceResolver*, Key> byResolver;
    std::deque<Key> queue; // waiting for a one-shot resolve
    std::size_t held = 0;
    int inFlight = 0; // one-shot resolves running
};
