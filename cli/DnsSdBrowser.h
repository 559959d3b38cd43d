// Looks for the devices that already announce themselves over DNS-SD, so
// that the publisher leaves them alone: browses the services a device is
// announced under and keeps every one resolved to its address and TXT items.
// Lives on the avahi threaded poll's thread (or under its lock), like the
// client it browses with.
#pragma once

#include "DnsSdRecord.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

class DnsSdBrowser {
  public:
    // Called when an announcement came, changed or went, and once browsing
    // has settled.
    using Changed = std::function<void()>;

    DnsSdBrowser(AvahiClient* client, const AvahiPoll* api, Changed changed);
    // The browsers and resolvers belong to the client and go with it: drop
    // this object once the client is freed.
    ~DnsSdBrowser();
    DnsSdBrowser(const DnsSdBrowser&) = delete;
    DnsSdBrowser& operator=(const DnsSdBrowser&) = delete;

    // Browses each time the client runs, unless already browsing.
    void Start();
    // True once every browser has seen all there is for now, or time is up.
    bool Settled() const { return settled; }
    // Another host announces the device itself at its address.
    bool AnnouncesItself(const DnsSdRecord& device) const;

  private:
    // A service some other host announces, as last resolved.
    struct Announcement {
        std::string address;
        std::vector<std::string> txt;
    };

    static void OnBrowse(AvahiServiceBrowser* b, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                         AvahiLookupResultFlags flags, void* self);
    void Browse(AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
                const char* type, const char* domain, AvahiLookupResultFlags flags);
    static void OnResolve(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                          const char*, const char*, const char*, const char*, const AvahiAddress* address,
                          uint16_t, AvahiStringList* txt, AvahiLookupResultFlags, void* self);
    void Resolved(AvahiServiceResolver* r, AvahiResolverEvent event, const AvahiAddress* address,
                  AvahiStringList* txt);
    static void OnSettleTimer(AvahiTimeout*, void* self);
    void ArmSettleTimer(bool on);

    AvahiClient* client;
    const AvahiPoll* api;
    Changed changed;
    AvahiTimeout* settleTimer = nullptr;
    AvahiServiceBrowser* browsers[kDnsSdServiceCount] = {nullptr, nullptr};
    int browsersSettled = 0;
    bool settled = false;
    std::map<std::tuple<AvahiIfIndex, AvahiProtocol, std::string, std::string, std::string>,
             AvahiServiceResolver*>
        resolvers;
    std::map<AvahiServiceResolver*, Announcement> announced;
};
