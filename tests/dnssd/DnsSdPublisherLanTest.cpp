// The publisher against real daemons: avahi-daemon on a private bus in the
// finder, a second one with avahi-browse in another host (the desktop next
// door). The devices are records with the LAN's device addresses; no search runs.
#include "DnsSdLan.h"
#include "DnsSdPublisher.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

using namespace dnssdlan;
using nasscout::lan::LanEnv;
using nasscout::test::WaitUntil;

namespace {

const std::chrono::seconds kAnnounce(20);

deviceinfo Record(const std::string& id, const std::string& host, const std::string& ip,
                  const std::string& factory = "ZORVA", const std::string& product = "NS-100")
{
    deviceinfo d;
    std::strncpy(d.id, id.c_str(), sizeof d.id - 1);
    std::strncpy(d.host, host.c_str(), sizeof d.host - 1);
    std::strncpy(d.ip, ip.c_str(), sizeof d.ip - 1);
    std::strncpy(d.factory, factory.c_str(), sizeof d.factory - 1);
    std::strncpy(d.product, product.c_str(), sizeof d.product - 1);
    return d;
}

// What the publisher says, kept for the checks.
struct Said {
    std::mutex mutex;
    std::vector<std::string> lines;
    DnsSdPublisher::Say Sink()
    {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
        };
    }
    bool Contains(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::string All()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        return all;
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines.size();
    }
};

class DnsSdPublisherLan : public DnsSdLanTest {
  protected:
    bool BothAt(const std::string& address) { return browser->BothAt(address); }
    bool NoneAt(const std::string& address) { return browser->NoneAt(address); }
    std::string Why() { return browser->Output() + said.All(); }

    Said said;
};

TEST_F(DnsSdPublisherLan, FarBrowserResolvesBothServicesThenRemoveAndStopWithdraw)
{
    const std::string a = LanEnv::Get().Device(0).address, b = LanEnv::Get().Device(1).address;
    DnsSdPublisher publisher(said.Sink());
    ASSERT_TRUE(publisher.Start());
    publisher.Put(MakeDnsSdRecord(Record("zv-1", "Office NAS", a)));
    publisher.Put(MakeDnsSdRecord(Record("nb-2", "backup", b, "NEBRO5", "BX-4")));
    ASSERT_TRUE(WaitUntil([&] { return BothAt(a) && BothAt(b); }, kAnnounce)) << Why();

    const BrowseLine smb = browser->At("_smb._tcp", a).at(0);
    EXPECT_EQ("Office NAS", smb.name);
    EXPECT_EQ("office-nas.local", smb.host);
    EXPECT_EQ(445, smb.port);
    const BrowseLine http = browser->At("_http._tcp", a).at(0);
    EXPECT_EQ(80, http.port);
    for (const BrowseLine& line : {smb, http}) {
        EXPECT_TRUE(HasTxt(line, "vendor=ZORVA")) << Why();
        EXPECT_TRUE(HasTxt(line, "model=NS-100")) << Why();
        EXPECT_TRUE(HasTxt(line, "id=zv-1")) << Why();
    }
    EXPECT_TRUE(HasTxt(browser->At("_smb._tcp", b).at(0), "vendor=NEBRO5"));

    // A change is published anew.
    publisher.Put(MakeDnsSdRecord(Record("nb-2", "backup", b, "NEBRO5", "BX-8")));
    ASSERT_TRUE(WaitUntil(
        [&] {
            auto now = browser->At("_http._tcp", b);
            return now.size() == 1 && HasTxt(now[0], "model=BX-8");
        },
        kAnnounce))
        << Why();

    publisher.Remove(a);
    ASSERT_TRUE(WaitUntil([&] { return NoneAt(a); }, kAnnounce)) << Why();
    EXPECT_TRUE(BothAt(b)) << Why();

    publisher.Stop();
    ASSERT_TRUE(WaitUntil([&] { return browser->Current().empty(); }, kAnnounce)) << Why();
    EXPECT_EQ("", said.All());
}

// Two devices of one host name: the names are taken once each, so the second
// is renamed, and its services point at the renamed host.
TEST_F(DnsSdPublisherLan, SameHostNameBothAppearRenamed)
{
    const std::string a = LanEnv::Get().Device(0).address, b = LanEnv::Get().Device(1).address;
    DnsSdPublisher publisher(said.Sink());
    ASSERT_TRUE(publisher.Start());
    publisher.Put(MakeDnsSdRecord(Record("one", "simnas", a)));
    publisher.Put(MakeDnsSdRecord(Record("two", "simnas", b)));
    ASSERT_TRUE(WaitUntil([&] { return BothAt(a) && BothAt(b); }, kAnnounce)) << Why();
    const BrowseLine first = browser->At("_smb._tcp", a).at(0), second = browser->At("_smb._tcp", b).at(0);
    EXPECT_NE(first.name, second.name);
    EXPECT_NE(first.host, second.host);
    for (const BrowseLine& line : {first, second})
        EXPECT_EQ(0u, line.host.rfind("simnas", 0)) << line.host;
    EXPECT_EQ(second.host, browser->At("_http._tcp", b).at(0).host);
}

// Another host holds the name already: the daemon's probe finds it, and the
// device is announced under the next free name, its services on that host.
TEST_F(DnsSdPublisherLan, NameHeldByAnotherHostIsRenamed)
{
    const std::string a = LanEnv::Get().Device(0).address;
    std::vector<std::string> argv = desktop->Env();
    argv.insert(argv.end(), {"avahi-publish", "-a", "-R", "office.local", LanEnv::Get().Address(200)});
    nasscout::lan::Process holder = nasscout::lan::Spawn(desktop->Ns(), argv, "avahi-publish");
    ASSERT_TRUE(holder.WaitForStderr("Established under name 'office.local'")) << holder.Stderr();

    DnsSdPublisher publisher(said.Sink());
    ASSERT_TRUE(publisher.Start());
    publisher.Put(MakeDnsSdRecord(Record("zv-1", "office", a)));
    ASSERT_TRUE(WaitUntil([&] { return BothAt(a); }, kAnnounce)) << Why() << holder.Stderr();
    for (const char* type : {"_smb._tcp", "_http._tcp"}) {
        const BrowseLine line = browser->At(type, a).at(0);
        EXPECT_NE("office.local", line.host) << Why();
        EXPECT_EQ(0u, line.host.rfind("office", 0)) << line.host;
    }
    holder.Stop();
}

// A crash of the daemon is survived; once it is back everything is published
// again, also what changed meanwhile. The desktop's daemon starts afresh
// too, so that what its browser sees comes from live answers, not its cache.
TEST_F(DnsSdPublisherLan, DaemonKilledAndRestartedPublishingResumes)
{
    const std::string a = LanEnv::Get().Device(0).address, b = LanEnv::Get().Device(1).address;
    DnsSdPublisher publisher(said.Sink());
    ASSERT_TRUE(publisher.Start());
    publisher.Put(MakeDnsSdRecord(Record("zv-1", "office", a)));
    ASSERT_TRUE(WaitUntil([&] { return BothAt(a); }, kAnnounce)) << Why();

    finder->KillAvahi();
    ASSERT_TRUE(WaitUntil([&] { return said.Contains("avahi-daemon went away"); }, kAnnounce)) << Why();
    publisher.Put(MakeDnsSdRecord(Record("nb-2", "backup", b, "NEBRO5")));
    finder->StartAvahi();
    ASSERT_TRUE(WaitUntil([&] { return said.Contains("avahi-daemon is running"); }, kAnnounce)) << Why();

    browser.reset();
    desktop->KillAvahi();
    desktop->StartAvahi();
    browser.reset(new FarBrowser(*desktop));
    ASSERT_TRUE(WaitUntil([&] { return BothAt(a) && BothAt(b); }, kAnnounce)) << Why();
    // One line for going away, one for coming back.
    EXPECT_EQ(2u, said.Count()) << Why();
}

// Without a daemon at start, one line says so; publishing begins once it runs.
TEST_F(DnsSdPublisherLan, NoDaemonAtStartPublishesOnceItRuns)
{
    const std::string a = LanEnv::Get().Device(0).address;
    finder->KillAvahi();
    DnsSdPublisher publisher(said.Sink());
    ASSERT_TRUE(publisher.Start());
    publisher.Put(MakeDnsSdRecord(Record("zv-1", "office", a)));
    ASSERT_TRUE(WaitUntil([&] { return said.Contains("avahi-daemon is not running"); }, kAnnounce)) << Why();
    finder->StartAvahi();
    ASSERT_TRUE(WaitUntil([&] { return BothAt(a); }, kAnnounce)) << Why();
    EXPECT_TRUE(said.Contains("avahi-daemon is running")) << Why();
}

// A device that announces itself over DNS-SD is not announced a second time;
// one that does not, beside it, is.
TEST_F(DnsSdPublisherLan, DeviceAnnouncingItselfIsNotPublishedTwice)
{
    const LanEnv& lan = LanEnv::Get();
    const std::string a = lan.Device(0).address, b = lan.Device(1).address;
    DaemonHost device(lan.Device(0).ns, "ownnas-" + lan.RunId());
    std::vector<std::string> argv = device.Env();
    argv.insert(argv.end(), {"avahi-publish", "-s", "Own NAS", "_smb._tcp", "445", "vendor=itself"});
    nasscout::lan::Process own = nasscout::lan::Spawn(device.Ns(), argv, "avahi-publish");
    ASSERT_TRUE(WaitUntil([&] { return browser->At("_smb._tcp", a).size() == 1; }, kAnnounce)) << Why();

    DnsSdPublisher publisher(said.Sink());
    ASSERT_TRUE(publisher.Start());
    publisher.Put(MakeDnsSdRecord(Record("zv-1", "office", a)));
    publisher.Put(MakeDnsSdRecord(Record("nb-2", "backup", b)));
    // Both were taken in together: had the first been published, the browser
    // would list it by now, or within the moment given here.
    ASSERT_TRUE(WaitUntil([&] { return BothAt(b); }, kAnnounce)) << Why();
    auto ours = [&] {
        for (const BrowseLine& line : browser->Lines())
            if (line.name == "office")
                return true;
        return false;
    };
    EXPECT_FALSE(WaitUntil(ours, std::chrono::seconds(3))) << Why();
    std::vector<BrowseLine> atA = browser->At("_smb._tcp", a);
    ASSERT_EQ(1u, atA.size()) << Why();
    EXPECT_EQ("Own NAS", atA[0].name);
    EXPECT_TRUE(browser->At("_http._tcp", a).empty()) << Why();
    own.Stop();
}

} // namespace

namespace {

// The daemon's objects per client are its groups, browsers and resolvers.
// With room for 6 (2 browsers, 4 groups) two of 6 devices are refused: one
// line says so, and both go out once two others are withdrawn.
TEST_F(DnsSdPublisherLan, RefusedForTooManyObjectsPublishedOnceRoomFrees)
{
    finder.reset();
    finder.reset(new DaemonHost("", "finder-" + LanEnv::Get().RunId(), {"objects-per-client-max=6"}));
    setenv("DBUS_SYSTEM_BUS_ADDRESS", finder->BusAddress().c_str(), 1);
    DnsSdPublisher publisher(said.Sink());
    ASSERT_TRUE(publisher.Start());
    std::vector<std::string> addresses;
    for (int i = 0; i < 6; ++i) {
        addresses.push_back(LanEnv::Get().Address(200 + i));
        publisher.Put(
            MakeDnsSdRecord(Record("dev-" + std::to_string(i), "nas" + std::to_string(i), addresses.back())));
    }
    auto published = [&] {
        std::size_t n = 0;
        for (const std::string& a : addresses)
            n += BothAt(a);
        return n;
    };
    ASSERT_TRUE(WaitUntil([&] { return published() == 4; }, kAnnounce)) << Why();
    ASSERT_TRUE(
        WaitUntil([&] { return said.Contains("avahi-daemon has no room for 2 more device(s)"); }, kAnnounce))
        << Why();
    EXPECT_EQ(1u, said.Count()) << Why();

    std::vector<std::string> left;
    for (const std::string& a : addresses)
        if (BothAt(a) && left.size() < 2)
            left.push_back(a);
    for (const std::string& a : left)
        publisher.Remove(a);
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const std::string& a : addresses) {
                const bool gone = std::find(left.begin(), left.end(), a) != left.end();
                if (gone ? !NoneAt(a) : !BothAt(a))
                    return false;
            }
            return true;
        },
        kAnnounce))
        << Why();
    EXPECT_EQ(1u, said.Count()) << Why();
}

} // namespace
