// The registry as the window drives it (log off, several-addresses switch on),
// fed by simulated devices of accepted and other makers.
#include "E2eSupport.h"
#include "LanEnv.h"

#include "DeviceSearchInterface.h"
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceOpt.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace nasscout::lan;
using e2e::Text;

namespace {

// id -> (factory, ip) of every listed device.
std::map<std::string, std::pair<std::string, std::string>> Listed()
{
    std::vector<deviceinfo> list;
    CDeviceSearchInterface::GetInstance().GetDeviceList(list);
    std::map<std::string, std::pair<std::string, std::string>> listed;
    for (const deviceinfo& device : list)
        listed[Text(device.id)] = {Text(device.factory), Text(device.ip)};
    EXPECT_EQ(list.size(), listed.size()) << "an id listed twice";
    return listed;
}

// Each worker (broadcast, multicast, the per-address one on the finder's own
// address) has passed the device's answer through the registry.
bool WaitForAnswersOf(const std::string& id)
{
    return searchtest::WaitUntil([&] {
        return e2e::CountReports(id, 67, 1) > 0 && e2e::CountReports(id, 1900, 1) > 0 &&
               e2e::CountReports(id, 1530, 1) > 0;
    });
}

TEST(RegistryLan, AcceptedMakersAreListedOthersNotAndAGoodbyeRemoves)
{
    const LanEnv& lan = LanEnv::Get();
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    // The forward callback only watches: it runs after the registry has acted.
    registry.DeviceSearchDllInit(searchtest::RecorderCallback(), false, nullptr, true);
    struct Exit {
        ~Exit() { search_dll_exit(); }
    } stop;
    ASSERT_EQ(3u, CSearchDeviceClient::m_vSearchDeviceThread.size());

    Process first =
        SpawnSimulator(lan.Device(0).ns,
                       {"--no-delay", "--notify-interval", "0", "--device",
                        nasscout::sim::FormatDeviceOption(
                            e2e::Device("reg-zorva", "nas-z", "zorva", "NS-1", "broadcast+multicast+notify")),
                        "--device",
                        nasscout::sim::FormatDeviceOption(e2e::Device("reg-acme", "nas-a", "ACMESTOR", "A-9",
                                                                      "broadcast+multicast+notify"))});
    Process second = SpawnSimulator(
        lan.Device(1).ns, {"--no-delay", "--notify-interval", "0", "--device",
                           nasscout::sim::FormatDeviceOption(e2e::Device(
                               "reg-nebro", "nas-n", "NEBRO5", "NB-5", "broadcast+multicast+notify"))});
    registry.SendSearchDeviceCommand(nullptr);
    for (const char* id : {"reg-zorva", "reg-acme", "reg-nebro"})
        ASSERT_TRUE(WaitForAnswersOf(id)) << id << '\n'
                                          << first.Stderr() << second.Stderr() << e2e::DescribeReports();

    std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"reg-zorva", {"ZORVA", lan.Device(0).address}}, {"reg-nebro", {"NEBRO5", lan.Device(1).address}}};
    EXPECT_EQ(expected, Listed());
    // The forward callback saw the maker as the device sent it.
    EXPECT_EQ("zorva", Text(e2e::ReportsOf("reg-zorva", 67)[0].factory));

    EXPECT_EQ(0, second.Stop()) << second.Stderr();
    ASSERT_TRUE(e2e::WaitForReports("reg-nebro", 1900, 4)) << second.Stderr() << e2e::DescribeReports();
    expected.erase("reg-nebro");
    EXPECT_EQ(expected, Listed());
}

} // namespace
