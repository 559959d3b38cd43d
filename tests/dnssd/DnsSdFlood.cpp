// dnssd-flood COUNT TYPE: publishes COUNT services "flood-1".. of TYPE on
// port 9 through the avahi-daemon its DBUS_SYSTEM_BUS_ADDRESS names, as a
// busy LAN would hold them, in as few entry groups as the daemon allows.
// Says "established N" on stderr once every group is, then runs until a
// signal ends it (the daemon withdraws the services as the client goes).
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Flood {
    AvahiSimplePoll* poll = nullptr;
    AvahiClient* client = nullptr;
    std::vector<AvahiEntryGroup*> groups;
    long count = 0;
    std::string type;
    int established = 0;
    bool published = false;
};

void OnGroup(AvahiEntryGroup*, AvahiEntryGroupState state, void* self)
{
    Flood* f = static_cast<Flood*>(self);
    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED && ++f->established == static_cast<int>(f->groups.size())) {
        std::fprintf(stderr, "established %ld in %zu groups\n", f->count, f->groups.size());
    } else if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE) {
        std::fprintf(stderr, "group failed: %s\n", avahi_strerror(avahi_client_errno(f->client)));
        avahi_simple_poll_quit(f->poll);
    }
}

bool Publish(Flood* f)
{
    AvahiEntryGroup* group = nullptr;
    for (long i = 1; i <= f->count;) {
        if (!group) {
            group = avahi_entry_group_new(f->client, OnGroup, f);
            if (!group) {
                std::fprintf(stderr, "no group: %s\n", avahi_strerror(avahi_client_errno(f->client)));
                return false;
            }
            f->groups.push_back(group);
        }
        const std::string name = "flood-" + std::to_string(i);
        int error = avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                                  static_cast<AvahiPublishFlags>(0), name.c_str(),
                                                  f->type.c_str(), nullptr, nullptr, 9, nullptr);
        if (error == AVAHI_ERR_TOO_MANY_ENTRIES && !avahi_entry_group_is_empty(group)) {
            avahi_entry_group_commit(group);
            group = nullptr; // this service goes into the next one
            continue;
        }
        if (error < 0) {
            std::fprintf(stderr, "cannot add %s: %s\n", name.c_str(), avahi_strerror(error));
            return false;
        }
        ++i;
    }
    if (group)
        avahi_entry_group_commit(group);
    return true;
}

void OnClient(AvahiClient* c, AvahiClientState state, void* self)
{
    Flood* f = static_cast<Flood*>(self);
    f->client = c;
    if (state == AVAHI_CLIENT_S_RUNNING && !f->published) {
        f->published = true;
        if (!Publish(f))
            avahi_simple_poll_quit(f->poll);
    } else if (state == AVAHI_CLIENT_FAILURE) {
        std::fprintf(stderr, "client failed: %s\n", avahi_strerror(avahi_client_errno(c)));
        avahi_simple_poll_quit(f->poll);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: dnssd-flood COUNT TYPE\n");
        return 2;
    }
    Flood f;
    f.count = std::strtol(argv[1], nullptr, 10);
    f.type = argv[2];
    f.poll = avahi_simple_poll_new();
    int error = 0;
    if (!f.poll || !avahi_client_new(avahi_simple_poll_get(f.poll), static_cast<AvahiClientFlags>(0),
                                     OnClient, &f, &error)) {
        std::fprintf(stderr, "no client: %s\n", avahi_strerror(error));
        return 1;
    }
    avahi_simple_poll_loop(f.poll);
    return 1;
}
