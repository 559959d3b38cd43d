// The finder's host name resolves, inside its host only, to what a test
// writes into the finder's hosts file.
#include "LanEnv.h"

#include <gtest/gtest.h>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

using namespace nasscout::lan;

namespace {

struct Resolved {
    int error = 0;
    std::vector<std::string> addresses;
};

// What the per-address workers ask: only families configured here, one entry per address.
Resolved Resolve(const std::string& name)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    Resolved result;
    result.error = getaddrinfo(name.c_str(), nullptr, &hints, &list);
    for (addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        char text[NI_MAXHOST];
        if (getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) ==
            0)
            result.addresses.push_back(text);
    }
    if (list != nullptr)
        freeaddrinfo(list);
    return result;
}

std::string CurrentHostName()
{
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

std::string HostsLines(const std::string& name, const std::vector<std::string>& addresses)
{
    std::string text = "127.0.0.1\tlocalhost\n";
    for (const std::string& address : addresses)
        text += address + "\t" + name + "\n";
    return text;
}

TEST(LanResolve, FinderStartsWithItsNameOnItsOwnAddress)
{
    const LanEnv& lan = LanEnv::Get();
    EXPECT_EQ(CurrentHostName(), "nasscout-finder");
    EXPECT_EQ(lan.FinderHostName(), "nasscout-finder");
    Resolved resolved = Resolve(CurrentHostName());
    ASSERT_EQ(resolved.error, 0) << gai_strerror(resolved.error);
    EXPECT_EQ(resolved.addresses, std::vector<std::string>{lan.Finder().address});
}

struct ResolveCase {
    const char* name;
    std::vector<std::string> lines;    // hosts file order; "S.n": this run's subnet, "O.n": another /24
    std::vector<std::string> expected; // likewise; empty: the name is unknown
};

void PrintTo(const ResolveCase& c, std::ostream* out) { *out << c.name; }

class LanResolveOrder : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(LanResolveOrder, FollowsTheHostsFile)
{
    const LanEnv& lan = LanEnv::Get();
    const std::string other = "10.231." + std::string(lan.RunId() == "250" ? "251" : "250");
    auto text = [&](const std::string& entry) {
        if (entry.rfind("S.", 0) == 0)
            return lan.Subnet() + entry.substr(1);
        if (entry.rfind("O.", 0) == 0)
            return other + entry.substr(1);
        return entry;
    };
    std::vector<std::string> lines, expected;
    for (const std::string& entry : GetParam().lines)
        lines.push_back(text(entry));
    for (const std::string& entry : GetParam().expected)
        expected.push_back(text(entry));
    // Addresses of the finder itself, added while the test runs: a second one
    // in its /24 and the first one of another /24.
    AddAddress("", lan.Address(60) + "/24");
    AddAddress("", other + ".7/24");
    WriteHostsFile(HostsLines(lan.FinderHostName(), lines));

    Resolved resolved = Resolve(lan.FinderHostName());
    if (expected.empty()) {
        EXPECT_EQ(resolved.error, EAI_NONAME) << gai_strerror(resolved.error);
    } else {
        ASSERT_EQ(resolved.error, 0) << gai_strerror(resolved.error);
        EXPECT_EQ(resolved.addresses, expected);
    }
}

// Measured with glibc 2.36: file order and duplicates are kept, IPv4 comes
// before IPv6 (only link-local IPv6 here), and an address that is the first
// of its /24 on this host sorts first; a second address in the same /24 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanResolveOrder,
    ::testing::Values(
        ResolveCase{"TwoIpv4AndIpv6", {"S.50", "S.51", "fe80::5"}, {"S.50", "S.51", "fe80::5"}},
        ResolveCase{"Ipv6FirstInFileStillAfterIpv4", {"fe80::5", "S.50"}, {"S.50", "fe80::5"}},
        ResolveCase{"SameAddressTwice", {"S.50", "S.50"}, {"S.50", "S.50"}},
        ResolveCase{"Ipv6Only", {"fe80::5"}, {"fe80::5"}}, ResolveCase{"Nothing", {}, {}},
        ResolveCase{"OwnAddressFirst", {"S.50", "S.1"}, {"S.1", "S.50"}},
        ResolveCase{"AddedAddressInOtherSubnetFirst", {"S.50", "O.7"}, {"O.7", "S.50"}},
        ResolveCase{"AddedSecondAddressKeepsItsPlace", {"S.50", "S.60", "S.1"}, {"S.1", "S.50", "S.60"}}),
    [](const ::testing::TestParamInfo<ResolveCase>& p) { return std::string(p.param.name); });

TEST(LanResolve, HostsFileIsRewrittenInPlace)
{
    const LanEnv& lan = LanEnv::Get();
    WriteHostsFile(HostsLines("renamed-finder", {lan.Address(70)}));
    std::ifstream etc("/etc/hosts");
    std::stringstream seen;
    seen << etc.rdbuf();
    EXPECT_EQ(seen.str(), HostsLines("renamed-finder", {lan.Address(70)}));
    SetHostName("renamed-finder");
    EXPECT_EQ(CurrentHostName(), "renamed-finder");
    EXPECT_EQ(Resolve(CurrentHostName()).addresses, std::vector<std::string>{lan.Address(70)});
}

TEST(LanResolve, DeviceHostsHaveHostsFilesOfTheirOwn)
{
    const LanEnv& lan = LanEnv::Get();
    RunResult device = RunIn(lan.Device(0).ns, {"getent", "hosts", "device1"});
    EXPECT_EQ(device.status, 0) << device.output;
    EXPECT_EQ(device.output.substr(0, device.output.find(' ')), lan.Device(0).address) << device.output;
    RunResult finderName = RunIn(lan.Device(0).ns, {"getent", "hosts", lan.FinderHostName()});
    EXPECT_EQ(finderName.status, 2) << finderName.output; // not found, and asked nobody
}

TEST(LanResolve, AddedAddressIsOnTheDeviceLink)
{
    const LanEnv& lan = LanEnv::Get();
    AddAddress(lan.Device(0).ns, lan.Address(120) + "/24");
    RunResult shown = RunIn(lan.Device(0).ns, {"ip", "-o", "-4", "addr", "show", "dev", lan.Interface()});
    EXPECT_NE(shown.output.find(lan.Address(120) + "/24"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find(lan.Device(0).address + "/24"), std::string::npos) << shown.output;
}

} // namespace
