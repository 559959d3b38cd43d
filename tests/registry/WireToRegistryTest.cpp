// Datagrams through the workers' parsers into the registry, the way a receive
// thread hands them over: who may add, rename or remove which entry.
#include "DeviceSearchInterface.h"
#include "SimWire.h"
#include "StdoutSilencer.h"

#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceThread/SearchDeviceBroadcastThread.h"
#include "SearchDeviceThread/SearchDeviceMulticastThread.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using nasscout::sim::SimDevice;

// A case uses these as the sending address, and the forged ones also put the first into the
// LOCATION of a datagram that comes from the second.
const std::string kVictim = "10.231.0.11";
const std::string kOther = "10.231.0.12";

enum class Via { Multicast, Broadcast };

struct Datagram {
    Via via;
    std::string from;
    // Holds a broadcast packet with its zero bytes too, so the length must come from size() and
    // not from a terminator.
    std::string bytes;
};

struct Listed {
    std::string ip, id, host, product;
    // Lets EXPECT_EQ compare whole vectors, which makes the order of the registry's list part of
    // what a case expects.
    bool operator==(const Listed& o) const
    {
        return ip == o.ip && id == o.id && host == o.host && product == o.product;
    }
};

std::ostream& operator<<(std::ostream& out, const Listed& l)
{
    return out << "{" << l.ip << " " << l.id << " " << l.host << " " << l.product << "}";
}

struct WireCase {
    const char* name;
    std::vector<Datagram> datagrams;
    // The complete list after the last datagram; an empty one means that no entry may remain.
    std::vector<Listed> listed;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

// Cases pass a location only where the datagram is to name another address than the one it is sent
// from.
SimDevice Device(const std::string& id, const std::string& host, const std::string& location = "")
{
    SimDevice device;
    device.id = id;
    device.host = host;
    device.product = "NS-9";
    device.location = location;
    return device;
}

Datagram Answer(const std::string& from, const SimDevice& device)
{
    return {Via::Multicast, from, nasscout::sim::SearchAnswer(device, from)};
}

Datagram Notice(const std::string& from, const SimDevice& device, bool alive)
{
    return {Via::Multicast, from, nasscout::sim::Notify(device, from, alive)};
}

// The notice without its LOCATION line.
Datagram WithoutLocation(Datagram datagram)
{
    // The search is case sensitive, so this must run before Spelled; with no such line, erase
    // throws std::out_of_range. The + 2 takes the line's own CRLF along: with the header at 30 and
    // its CRLF at 60, 32 characters go. A CRLF left behind would read as the blank line that ends
    // the headers.
    const std::size_t at = datagram.bytes.find("LOCATION:");
    datagram.bytes.erase(at, datagram.bytes.find("\r\n", at) + 2 - at);
    return datagram;
}

// As a standard SSDP stack spells the headers.
Datagram Spelled(Datagram datagram)
{
    for (auto [upper, spelled] : {std::pair<const char*, const char*>{"LOCATION:", "Location:"},
                                  {"SERVER:", "Server:"},
                                  {"USN:", "Usn:"},
                                  {"NTS:", "Nts:"}}) {
        // Each replacement is as long as what it replaces, so nothing else in the datagram moves.
        // Only the first match is respelled, and a header the datagram lacks is skipped.
        const std::size_t at = datagram.bytes.find(upper);
        if (at != std::string::npos)
            datagram.bytes.replace(at, std::string(upper).size(), spelled);
    }
    return datagram;
}

Datagram Reply(const std::string& from, const std::string& text)
{
    // Value initialisation zeroes the packet, so the text is followed by zeros up to the end.
    // std::copy checks no bounds: the text must fit between its offset and the packet's end.
    nasscout::sim::BroadcastPacket packet{};
    packet[0] = 12;
    packet[1] = 1;
    std::copy(text.begin(), text.end(), packet.begin() + nasscout::sim::kBroadcastTextOffset);
    return {Via::Broadcast, from, std::string(packet.begin(), packet.end())};
}

std::vector<WireCase> Cases()
{
    const SimDevice victim = Device("victim", "victimnas");
    // Same id as the victim and the victim's address in LOCATION, but sent from kOther. The
    // goodbye must leave the victim's row alone, and the alive notice must add a second row under
    // kOther.
    const SimDevice forgedForVictim = Device("victim", "renamed", kVictim);
    return {
        {"MixedCaseAnswerIsListed",
         {Spelled(Answer(kVictim, victim))},
         {{kVictim, "victim", "victimnas", "NS-9"}}},
        {"MixedCaseByebyeRemoves",
         {Spelled(Answer(kVictim, victim)), Spelled(Notice(kVictim, victim, false))},
         {}},
        {"ForgedByebyeNamingTheVictimChangesNothing",
         {Answer(kVictim, victim), Notice(kOther, forgedForVictim, false)},
         {{kVictim, "victim", "victimnas", "NS-9"}}},
        {"ForgedAliveNamingTheVictimIsTheForgersOwn",
         {Answer(kVictim, victim), Notice(kOther, forgedForVictim, true)},
         {{kVictim, "victim", "victimnas", "NS-9"}, {kOther, "victim", "renamed", "NS-9"}}},
        {"ForgedAnswerNamingAFarAddressIsTheForgersOwn",
         {Answer(kOther, Device("far", "farnas", "10.231.200.7"))},
         {{kOther, "far", "farnas", "NS-9"}}},
        {"OwnGoodbyeWithoutLocationRemoves",
         {Notice(kVictim, Device("victim", "victimnas", "10.231.0.99"), true),
          WithoutLocation(Notice(kVictim, victim, false))},
         {}},
        {"LocationWithoutSlashesIsDropped",
         {{Via::Multicast, kVictim,
           "HTTP/1.1 200 OK\r\nLOCATION: 10.231.0.11:5000\r\nSERVER: ZEXA/1.0, UPnP/1.0, "
           "ZORVA/victimnas/NS-9\r\n"
           "USN: uuid:victim::upnp:rootdevice\r\n\r\n"}},
         {}},
        {"AnotherIdAtTheAddressTakesNoNameOfTheOld",
         {Reply(kVictim, "id=A1&host=alpha&vendor=ZORVA&product=P1"), Reply(kVictim, "id=B2&vendor=ZORVA")},
         {{kVictim, "B2", "", ""}}},
        {"TheSameIdKeepsWhatItLeavesEmpty",
         {Reply(kVictim, "id=A1&host=alpha&vendor=ZORVA&product=P1"), Reply(kVictim, "id=A1&vendor=ZORVA")},
         {{kVictim, "A1", "alpha", "P1"}}},
    };
}

class WireToRegistry : public ::testing::TestWithParam<WireCase> {
  protected:
    // The registry is one instance shared by the whole process, so it is emptied on both sides of
    // a case. The callback is set here because no test in this fixture initialises the client.
    void SetUp() override
    {
        CSearchDeviceClient::SetResultCallback(&CDeviceSearchInterface::SearchDeviceRecallHandle);
        CDeviceSearchInterface::GetInstance().ClearDeviceList();
    }
    void TearDown() override { CDeviceSearchInterface::GetInstance().ClearDeviceList(); }
};

// The workers are never started: HandleReceiveInfo runs on the test's own thread, so the datagrams
// are handled strictly in the order of the case and the list can be read straight afterwards.
TEST_P(WireToRegistry, ListsWhatTheSendersMaySay)
{
    StdoutSilencer silence; // a maker line per answer
    CSearchDeviceMulticastThread multicast;
    CSearchDeviceBroadcastThread broadcast;
    for (const Datagram& d : GetParam().datagrams) {
        // The parser takes a mutable buffer and a mutable sender text, so both are copies and the
        // shared case stays as it was.
        std::string bytes = d.bytes;
        bytes.push_back('\0'); // as the receive loop leaves it
        std::string from = d.from;
        CSearchDeviceThread& worker =
            d.via == Via::Multicast ? static_cast<CSearchDeviceThread&>(multicast) : broadcast;
        // A search empties the remembered record, so that each datagram counts.
        worker.ClearOldDeviceInfo();
        // The length leaves out the zero byte appended above.
        worker.HandleReceiveInfo(&bytes[0], static_cast<int>(d.bytes.size()), from);
    }
    std::vector<deviceinfo> list;
    CDeviceSearchInterface::GetInstance().GetDeviceList(list);
    std::vector<Listed> listed;
    // Only these four texts are compared; a change in a record's type or ttl does not fail a case.
    for (const deviceinfo& r : list)
        listed.push_back({r.ip, r.id, r.host, r.product});
    EXPECT_EQ(GetParam().listed, listed);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Senders, WireToRegistry, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<WireCase>& p) { return p.param.name; });

} // namespace
