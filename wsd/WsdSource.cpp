/*
 * Keeps the registry's WS-Discovery rows in step with the computers on the local links and the
 * given targets. Start opens the sockets and runs one thread, on which all later network and
 * endpoint work happens. Datagrams go from Receive to Take, which filters them, and on to Heard,
 * which decides between Resolve, Fetch and nothing; the Fetch callback ends in List, which puts or
 * removes the row. NewRound drops silent endpoints and probes again. Callers on other threads
 * share only the start flags, under a mutex, and the atomic end of the match window.
 */
#include "WsdSource.h"

#include "DeviceSearchInterface.h"
#include "NetworkText.h"
#include "StandardList.h"
#include "WsdDevice.h"
#include "WsdHttp.h"
#include "WsdLinks.h"
#include "WsdMessage.h"
#include "WsdMetadata.h"
#include "WsdRequest.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace {

namespace asio = boost::asio;
using udp = asio::ip::udp;
using Clock = WsdSource::Clock;

const uint16_t kWsdPort = 3702;
const char kWsdGroup[] = "239.255.255.250";
// Probes and Resolves whose answers are still taken: this round's and the last.
const std::size_t kRequestsKept = 2 * WsdSource::kProbeSends + 64;
// MessageIDs kept to tell a repeated message from a new one: more than the
// repeats of a link's worth of endpoints.
const std::size_t kMessagesRemembered = 1024;
// Metadata exchanges at once, at most: a flood of endpoints waits its turn
// at the next round.
const std::size_t kMaxFetches = 16;
// What a datagram may hold; the parser refuses anything over its own bound.
const std::size_t kDatagramBytes = 65536;

// What is known of one endpoint, kept under its URN. Rounds are counted from 1, so 0 in
// failedRound and resolvedRound means not yet, and 0 in lastRound marks an endpoint that said Bye
// during an exchange. record is meaningful only while listed is set.
struct EndpointState {
    std::string address; // the sender's, dotted
    uint64_t lastRound = 0;
    unsigned version = 0;
    std::optional<unsigned> fetchedVersion; // the metadata version the row was built from
    uint64_t failedRound = 0;               // a failed exchange is tried again next round
    uint64_t resolvedRound = 0;
    bool computer = false; // said pub:Computer
    bool fetching = false;
    bool listed = false;
    deviceinfo record;
};

} // namespace

// Once Start has launched the thread, the sockets, links, requests and endpoints belong to it
// alone and have no lock. Code on another thread must post to io to touch them; startMutex covers
// started and stopped, and windowEnd is atomic.
struct WsdSource::Impl {
    Impl(CDeviceSearchInterface& r, Say s, std::vector<uint32_t> t)
        : registry(r), say(std::move(s)), targets(std::move(t)), group(io), probe(io), repeat(io)
    {
        if (targets.size() > kMaxTargets)
            targets.resize(kMaxTargets);
        self = wsd::NewUuidUrn();
    }

    CDeviceSearchInterface& registry;
    Say say;
    std::vector<uint32_t> targets;
    std::string self; // our endpoint, for the Get's From

    asio::io_context io;
    // Keeps io.run() from returning while no handler is pending; Stop lets it go.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    udp::socket group; // 0.0.0.0:3702, joined: Hello and Bye
    udp::socket probe; // an ephemeral port: Probes and Resolves, and their answers
    asio::steady_timer repeat;
    std::thread thread;
    std::mutex startMutex;
    bool started = false;
    bool stopped = false;

    std::array<char, kDatagramBytes> groupBuffer{};
    std::array<char, kDatagramBytes> probeBuffer{};
    udp::endpoint groupFrom, probeFrom;

    std::vector<wsd::Link> links;
    uint64_t round = 1;
    std::string probeId;
    int probeSendsLeft = 0;
    // Recent requests' MessageIDs with their numbers in the order sent.
    uint64_t requests = 0;
    std::deque<std::pair<std::string, uint64_t>> probeIds;
    struct Resolving {
        std::string id, endpoint;
        uint64_t number;
    };
    // Outstanding Resolves with the endpoint asked about, so that an answer naming a different one
    // is ignored.
    std::deque<Resolving> resolves;
    // Endpoints that said Bye, with the last request sent before it: a late
    // answer to one of those must not bring them back.
    std::map<std::string, uint64_t> gone;
    // The MessageIDs of the last messages taken: a responder sends each
    // multicast message several times with one MessageID, and a repeat of a
    // Hello that comes after the Bye must not bring the endpoint back.
    std::deque<std::string> messageOrder;
    // Holds the same entries as messageOrder, for lookup. FirstTime changes both together.
    std::set<std::string> messagesTaken;
    std::map<std::string, EndpointState> endpoints;
    std::size_t fetches = 0;
    std::atomic<Clock::rep> windowEnd{0};

    // Moves the end of the window later, never earlier. A failed exchange reloads seen, so the
    // loop ends as soon as another thread has stored a later time or ours is in.
    void Extend(Clock::duration by)
    {
        const Clock::rep until = (Clock::now() + by).time_since_epoch().count();
        Clock::rep seen = windowEnd.load();
        while (seen < until && !windowEnd.compare_exchange_weak(seen, until)) {
        }
    }

    bool InWindow() const { return Clock::now().time_since_epoch().count() < windowEnd.load(); }

    // Runs before the thread exists, so it may touch the sockets directly. Either socket can fail
    // alone: without the group socket the source still probes.
    void OpenSockets()
    {
        boost::system::error_code ec;
        probe.open(udp::v4(), ec);
        if (!ec)
            probe.bind(udp::endpoint(asio::ip::address_v4::any(), 0), ec);
        if (ec)
            say("cannot open a socket for WS-Discovery (" + ec.message() +
                "); WS-Discovery devices are not listed");
        group.open(udp::v4(), ec);
        if (!ec) {
            // Another finder or wsdd may hold the port: share it.
            group.set_option(asio::socket_base::reuse_address(true), ec);
            // The option has to be set before the bind to have an effect on it.
            group.bind(udp::endpoint(asio::ip::address_v4::any(), kWsdPort), ec);
        }
        if (ec) {
            say("cannot bind UDP port 3702 (" + ec.message() +
                "); WS-Discovery devices are found by probing only, their Hello and Bye go unheard");
            // A closed group socket is the sign for JoinLinks and Start to leave it alone.
            group.close(ec);
        }
        // Needed even without a group socket, because SendToAll and OnLink work from links.
        JoinLinks();
    }

    // Called again with each round, so an interface that came up since is joined then. Links
    // already known by address are skipped, as the socket is a member there.
    void JoinLinks()
    {
        const std::vector<wsd::Link> now = wsd::LocalLinks();
        for (const wsd::Link& link : now) {
            bool known = false;
            for (const wsd::Link& old : links)
                known = known || old.address == link.address;
            if (known || !group.is_open())
                continue;
            boost::system::error_code ec;
            group.set_option(asio::ip::multicast::join_group(asio::ip::make_address_v4(kWsdGroup),
                                                             asio::ip::address_v4(link.address)),
                             ec);
        }
        // Replaced as a whole, so links that went away are no longer probed or accepted as local.
        links = now;
    }

    // The group on each link, and each target.
    void SendToAll(const std::string& bytes, const std::vector<wsd::Link>& on, bool toTargets)
    {
        if (!probe.is_open())
            return;
        // Errors are overwritten and not looked at: a link that cannot send must not keep the
        // others from being tried. The sends are synchronous, so bytes need not outlive the call.
        boost::system::error_code ec;
        const udp::endpoint to(asio::ip::make_address_v4(kWsdGroup), kWsdPort);
        for (const wsd::Link& link : on) {
            // Multicast leaves by one interface, so it has to be chosen anew before each send.
            probe.set_option(asio::ip::multicast::outbound_interface(asio::ip::address_v4(link.address)), ec);
            probe.send_to(asio::buffer(bytes), to, 0, ec);
        }
        if (toTargets)
            for (uint32_t target : targets)
                probe.send_to(asio::buffer(bytes), udp::endpoint(asio::ip::address_v4(target), kWsdPort), 0,
                              ec);
    }

    void StartProbe()
    {
        JoinLinks();
        probeId = wsd::NewUuidUrn();
        // Probes and Resolves draw on one counter, which lets a Bye be placed before or after
        // either kind.
        probeIds.emplace_back(probeId, ++requests);
        while (probeIds.size() > kRequestsKept)
            probeIds.pop_front();
        probeSendsLeft = kProbeSends;
        // Sending n times takes n - 1 gaps, and the last Probe is then given the full time for its
        // answers.
        Extend((kProbeSends - 1) * kProbeGap + kMatchTimeout);
        SendProbe();
    }

    void SendProbe()
    {
        if (probeSendsLeft <= 0)
            return;
        --probeSendsLeft;
        // The same MessageID each time: a responder answers it once.
        SendToAll(wsd::BuildProbe(probeId), links, true);
        if (probeSendsLeft > 0) {
            // Setting the expiry cancels a wait still pending from the round before; its handler
            // gets an error and does not send.
            repeat.expires_after(kProbeGap);
            repeat.async_wait([this](const boost::system::error_code& ec) {
                if (!ec)
                    SendProbe();
            });
        }
    }

    void NewRound(int silentRounds)
    {
        // The round that ends is `round`: whoever answered none of the last
        // silentRounds of them is gone.
        for (auto it = endpoints.begin(); it != endpoints.end();) {
            // With silentRounds 2 and round 5, an endpoint last heard in round 3 goes (5 - 3 = 2)
            // and one from round 4 stays. lastRound is never ahead of round, so the difference
            // cannot wrap. A value of 0 would drop everyone. Endpoints with an exchange under way
            // are spared until a later round.
            if (round - it->second.lastRound >= static_cast<uint64_t>(silentRounds) && !it->second.fetching) {
                Unlist(it->second);
                it = endpoints.erase(it);
            } else {
                ++it;
            }
        }
        // Only after the sweep, which judges by the round that ends. Answers to the new Probe then
        // count for the new round.
        ++round;
        StartProbe();
    }

    void Unlist(EndpointState& state)
    {
        if (!state.listed)
            return;
        // Uses the address the row was listed with, so it stays right when state.address has
        // changed.
        registry.RemoveStandardDevice(kSourceWsd, state.record.ip);
        state.listed = false;
    }

    // Brings the row in line with the latest knowledge. Either the pub:Computer type or a computer
    // name in the metadata qualifies; a known computer is listed even without metadata, with a
    // record built from its URN and address.
    void List(EndpointState& state, const std::string& urn, const std::optional<wsd::Metadata>& metadata)
    {
        if (!state.computer && !(metadata && !metadata->computerName.empty())) {
            Unlist(state);
            return; // a printer, a camera: not storage
        }
        const deviceinfo record = wsd::MakeWsdRecord(urn, state.address, metadata);
        if (state.listed && record.compare(state.record))
            return;
        registry.PutStandardDevice(kSourceWsd, record);
        state.record = record;
        state.listed = true;
    }

    bool OnLink(uint32_t address) const
    {
        for (const wsd::Link& link : links)
            if ((address & link.mask) == (link.address & link.mask))
                return true;
        return false;
    }

    bool IsTarget(uint32_t address) const
    {
        for (uint32_t target : targets)
            if (target == address)
                return true;
        return false;
    }

    // Reads one datagram and then starts itself again. With a single read pending per socket,
    // buffer and from stay untouched while Take uses them. All three are held by reference, so
    // they must be members that live as long as io.
    void Receive(udp::socket& socket, std::array<char, kDatagramBytes>& buffer, udp::endpoint& from)
    {
        socket.async_receive_from(
            asio::buffer(buffer), from,
            [this, &socket, &buffer, &from](const boost::system::error_code& ec, std::size_t n) {
                // Closing the socket ends the chain. Other errors cost one datagram and reading
                // goes on.
                if (ec == asio::error::operation_aborted || !socket.is_open())
                    return;
                if (!ec && from.address().is_v4())
                    Take(buffer.data(), n, from.address().to_v4().to_uint());
                Receive(socket, buffer, from);
            });
    }

    void Take(const char* bytes, std::size_t length, uint32_t sender)
    {
        // Strangers are dropped before any parsing. Targets may be off the link, but their Hello
        // and Bye do not count below.
        const bool local = OnLink(sender);
        if (!local && !IsTarget(sender))
            return;
        wsd::ParseResult parsed = wsd::ParseMessage(bytes, length);
        if (!parsed.message)
            return;
        const wsd::Message& message = *parsed.message;
        const std::string from = asio::ip::address_v4(sender).to_string();
        // By sender: another host's message cannot pass for a repeat.
        if (!FirstTime(from + ' ' + message.messageId))
            return;
        switch (message.kind) {
        case wsd::MessageKind::ProbeMatches:
            // Only answers to a Probe still remembered are taken. Devices that are not computers
            // pass too, since their metadata may yet name one.
            for (const auto& sent : probeIds)
                if (sent.first == message.relatesTo)
                    for (const wsd::Endpoint& endpoint : message.endpoints)
                        if (!GoneSince(endpoint.address, sent.second))
                            Heard(endpoint, from, endpoint.HasType("pub:Computer"));
            break;
        case wsd::MessageKind::ResolveMatches:
            for (const Resolving& resolve : resolves)
                if (resolve.id == message.relatesTo)
                    for (const wsd::Endpoint& endpoint : message.endpoints)
                        if (endpoint.address == resolve.endpoint &&
                            !GoneSince(endpoint.address, resolve.number))
                            Heard(endpoint, from, endpoint.HasType("pub:Computer"));
            break;
        case wsd::MessageKind::Hello:
            // Announced to the link: from a host on it only.
            if (!local)
                return;
            // A Hello without types leaves open what it is, so the metadata has to decide. One
            // that names types without pub:Computer is ignored.
            for (const wsd::Endpoint& endpoint : message.endpoints)
                if (endpoint.types.empty() || endpoint.HasType("pub:Computer")) {
                    // The endpoint is back, so even late answers to requests older than its Bye
                    // are welcome again.
                    gone.erase(endpoint.address);
                    Heard(endpoint, from, endpoint.HasType("pub:Computer"));
                }
            break;
        case wsd::MessageKind::Bye:
            if (!local)
                return;
            for (const wsd::Endpoint& endpoint : message.endpoints) {
                auto it = endpoints.find(endpoint.address);
                // From its own address only: another host cannot say it for it.
                if (it == endpoints.end() || it->second.address != from)
                    continue;
                // A bound on memory: forgetting the Byes risks at worst that a late answer lists
                // an endpoint until it has been silent long enough.
                if (gone.size() >= StandardList::kCapacity)
                    gone.clear();
                // If request 7 was the last one sent, answers to 1 through 7 are refused from now
                // on and an answer to 8 is taken.
                gone[endpoint.address] = requests;
                Unlist(it->second);
                // A running exchange still expects the entry, so it is only marked. Should the
                // endpoint be heard again before the end, Heard sets lastRound anew and the entry
                // stays.
                if (!it->second.fetching)
                    endpoints.erase(it);
                else
                    it->second.lastRound = 0; // leaves once its exchange is over
            }
            break;
        }
    }

    // False for a sender's MessageID taken before: a repeat.
    bool FirstTime(const std::string& messageId)
    {
        if (!messagesTaken.insert(messageId).second)
            return false;
        messageOrder.push_back(messageId);
        if (messageOrder.size() > kMessagesRemembered) {
            // The oldest leaves both containers, which keeps them the same size.
            messagesTaken.erase(messageOrder.front());
            messageOrder.pop_front();
        }
        return true;
    }

    // Whether the endpoint said Bye after the request numbered `number` went out.
    bool GoneSince(const std::string& urn, uint64_t number) const
    {
        auto it = gone.find(urn);
        return it != gone.end() && number <= it->second;
    }

    // The common path for Hello and both kinds of answer: records that the endpoint lives, then
    // asks for its metadata if the row may be out of date. The order matters, since a changed
    // address or version must clear fetchedVersion before it is compared.
    void Heard(const wsd::Endpoint& endpoint, const std::string& from, bool computer)
    {
        auto it = endpoints.find(endpoint.address);
        if (it == endpoints.end()) {
            // When full, newcomers are ignored until an endpoint leaves; those known are still
            // updated.
            if (endpoints.size() >= StandardList::kCapacity)
                return;
            it = endpoints.emplace(endpoint.address, EndpointState()).first;
        }
        EndpointState& state = it->second;
        state.lastRound = round;
        // Once known as a computer it stays one, even if a later message leaves the types out.
        state.computer = state.computer || computer;
        if (state.address != from) {
            Unlist(state);
            state.fetchedVersion.reset();
            state.address = from;
        }
        if (endpoint.metadataVersion != state.version)
            state.fetchedVersion.reset();
        state.version = endpoint.metadataVersion;
        // Nothing to do while an exchange runs, when the row already reflects this version, or
        // when this round's try has failed.
        if (state.fetching || (state.fetchedVersion && *state.fetchedVersion == state.version) ||
            state.failedRound == round)
            return;
        // No address at all, which is common in a ProbeMatch. The answer to the Resolve comes back
        // through Take to this method, now with addresses.
        if (endpoint.xaddrs.empty() && endpoint.ignoredXAddrs.empty()) {
            Resolve(endpoint.address, state);
            return;
        }
        const wsd::XAddr* xaddr = wsd::XAddrAt(endpoint.xaddrs, from);
        if (!xaddr) {
            // Its metadata would come from another host: not asked for, the
            // row has no name.
            state.fetchedVersion = state.version;
            List(state, endpoint.address, std::nullopt);
            return;
        }
        Fetch(endpoint.address, state, *xaddr);
    }

    void Resolve(const std::string& urn, EndpointState& state)
    {
        // One Resolve per endpoint and round. This also ends the circle when the answer to a
        // Resolve names no address either.
        if (state.resolvedRound == round)
            return;
        state.resolvedRound = round;
        const std::string id = wsd::NewUuidUrn();
        resolves.push_back(Resolving{id, urn, ++requests});
        while (resolves.size() > kRequestsKept)
            resolves.pop_front();
        // Prolongs a window that is still open but does not reopen one that has ended: a Hello
        // long after the round should not make a caller wait again.
        if (InWindow())
            Extend(kMatchTimeout);
        // To the group of the link it is on.
        std::vector<wsd::Link> on;
        const uint32_t address = asio::ip::make_address_v4(state.address).to_uint();
        for (const wsd::Link& link : links)
            if ((address & link.mask) == (link.address & link.mask))
                on.push_back(link);
        SendToAll(wsd::BuildResolve(id, urn), on, false);
        // A target beyond the local links hears no multicast of ours, so it is asked directly.
        if (on.empty() && probe.is_open()) {
            boost::system::error_code ec;
            probe.send_to(asio::buffer(wsd::BuildResolve(id, urn)),
                          udp::endpoint(asio::ip::address_v4(address), kWsdPort), 0, ec);
        }
    }

    void Fetch(const std::string& urn, EndpointState& state, const wsd::XAddr& xaddr)
    {
        // Nothing is marked, so the endpoint's next answer simply tries again.
        if (fetches >= kMaxFetches)
            return;
        ++fetches;
        state.fetching = true;
        if (InWindow())
            Extend(wsd::kFetchTimeLimit);
        const std::string id = wsd::NewUuidUrn();
        // Copies of what the request was made for. The state may change or be erased before the
        // answer comes, so the callback looks the endpoint up by its URN and compares.
        const unsigned version = state.version;
        const std::string address = state.address;
        wsd::PostSoap(io, xaddr, wsd::BuildGet(id, urn, self),
                      [this, urn, id, version, address](bool ok, const std::string& body) {
                          // Comes before all the returns, as each finished exchange must give its
                          // slot back.
                          --fetches;
                          auto it = endpoints.find(urn);
                          if (it == endpoints.end())
                              return;
                          EndpointState& now = it->second;
                          now.fetching = false;
                          if (now.lastRound == 0) {
                              endpoints.erase(it); // said Bye meanwhile
                              return;
                          }
                          if (now.address != address)
                              return; // moved meanwhile; its next answer asks again
                          std::optional<wsd::Metadata> metadata;
                          if (ok) {
                              wsd::MetadataResult parsed = wsd::ParseMetadata(body.data(), body.size());
                              // An answer that relates to another request is treated as a failed
                              // exchange.
                              if (parsed.metadata && parsed.metadata->relatesTo == id)
                                  metadata = parsed.metadata;
                          }
                          if (metadata)
                              now.fetchedVersion = version;
                          else
                              now.failedRound = round;
                          List(now, urn, metadata);
                      });
    }
};

WsdSource::WsdSource(CDeviceSearchInterface& registry, Say say, std::vector<uint32_t> targets)
    : m(std::make_unique<Impl>(registry, std::move(say), std::move(targets)))
{
}

WsdSource::~WsdSource() { Stop(); }

// Sockets come first, then the window, the queued first work and the thread. With one of the two
// sockets open it still goes ahead. say is called with startMutex held, so it must not call back
// into this source.
bool WsdSource::Start()
{
    std::lock_guard<std::mutex> lock(m->startMutex);
    if (m->started || m->stopped)
        return m->started;
    m->OpenSockets();
    if (!m->probe.is_open() && !m->group.is_open())
        return false;
    // Set here and not only in StartProbe, so that MatchWindowEnd is right as soon as Start
    // returns, before the thread has run.
    m->Extend((kProbeSends - 1) * kProbeGap + kMatchTimeout);
    m->work.emplace(asio::make_work_guard(m->io));
    asio::post(m->io, [impl = m.get()] {
        if (impl->group.is_open())
            impl->Receive(impl->group, impl->groupBuffer, impl->groupFrom);
        if (impl->probe.is_open())
            impl->Receive(impl->probe, impl->probeBuffer, impl->probeFrom);
        impl->StartProbe();
    });
    try {
        m->thread = std::thread([impl = m.get()] { impl->io.run(); });
    } catch (const std::system_error&) {
        m->say("cannot list WS-Discovery devices: no thread");
        m->work.reset();
        return false;
    }
    m->started = true;
    return true;
}

// Final: a later Start opens nothing. After the join no handler runs any more, so the registry is
// no longer touched from here. The mutex is held meanwhile, so nothing on the io thread may call
// Start, Stop or NewRound.
void WsdSource::Stop()
{
    std::lock_guard<std::mutex> lock(m->startMutex);
    if (m->stopped)
        return;
    m->stopped = true;
    if (!m->started)
        return;
    // Posted because the sockets and the timer belong to the io thread. Exchanges still open are
    // abandoned, as io.stop() keeps their callbacks from running.
    asio::post(m->io, [impl = m.get()] {
        boost::system::error_code ec;
        impl->repeat.cancel();
        impl->group.close(ec);
        impl->probe.close(ec);
        impl->work.reset();
        impl->io.stop();
    });
    if (m->thread.joinable())
        m->thread.join();
}

void WsdSource::NewRound(int silentRounds)
{
    std::lock_guard<std::mutex> lock(m->startMutex);
    if (!m->started || m->stopped)
        return;
    // Extended on the caller's thread, so that a wait begun right after this call already sees the
    // new end. StartProbe extends it once more when it runs.
    m->Extend((kProbeSends - 1) * kProbeGap + kMatchTimeout);
    asio::post(m->io, [impl = m.get(), silentRounds] { impl->NewRound(silentRounds); });
}

// Resolves and exchanges may move the end later while a caller waits, so it has to be read again
// after each wait. Before the first Start it is the clock's epoch.
WsdSource::Clock::time_point WsdSource::MatchWindowEnd() const
{
    return Clock::time_point(Clock::duration(m->windowEnd.load()));
}

WsdSource& StartWsdSource(CDeviceSearchInterface& registry, std::vector<uint32_t> targets)
{
    // Built by the first call only: registry and targets of later calls are ignored. The registry
    // must live until the source is destroyed at program exit, which stops the thread.
    static WsdSource source(
        registry, [](const std::string& line) { std::fprintf(stderr, "nasscout-cli: %s\n", line.c_str()); },
        std::move(targets));
    source.Start();
    return source;
}
