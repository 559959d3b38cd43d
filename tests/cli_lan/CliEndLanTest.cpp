// A listing without -t ends by itself once nothing can still be missing: the
// first run with nothing remembered, the next with the devices remembered, a
// device that waits long before it answers, and -n. Only that each run ends
// and lists every device is checked here; how soon is a benchmark's figure.
#include "CliLan.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace nasscout::lan;
using namespace clilan;

namespace {

// Generous: a run ends within a few seconds even on a loaded machine.
const Millis kRunLimit(30000);

std::string StatePath() { return std::string(std::getenv("XDG_STATE_HOME")) + "/nasscout/devices.json"; }

std::set<std::string> Remembered()
{
    std::ifstream in(StatePath());
    std::ostringstream text;
    text << in.rdbuf();
    const nlohmann::json document = nlohmann::json::parse(text.str());
    std::set<std::string> addresses;
    for (const nlohmann::json& entry : document["devices"])
        addresses.insert(entry["address"].get<std::string>());
    return addresses;
}

class CliEndLan : public ::testing::Test {
  protected:
    // The front end run to its end, listing as JSON; the addresses listed.
    std::set<std::string> List(std::vector<std::string> args, const std::string& label)
    {
        args.push_back("--json");
        Process cli = StartCli(args, label);
        const std::optional<int> status = cli.Wait(kRunLimit);
        EXPECT_EQ(0, status.value_or(-1)) << "did not end by itself\n" << Outputs(cli);
        EXPECT_FALSE(HasSanitizerReport(cli.Stderr())) << cli.Stderr();
        std::set<std::string> addresses;
        if (!status)
            return addresses;
        for (const nlohmann::json& device : nlohmann::json::parse(cli.Stdout()))
            addresses.insert(device["ip"].get<std::string>());
        return addresses;
    }

    std::set<std::string> AllDevices() const
    {
        std::set<std::string> addresses;
        for (const Host& device : LanEnv::Get().Devices())
            addresses.insert(device.address);
        return addresses;
    }

    std::vector<Process> m_Sims;
};

TEST_F(CliEndLan, FirstRunAndRememberedRunListEveryDevice)
{
    for (const SimDevice& device : {kZorva, kNebro, kLowerZorva})
        m_Sims.push_back(StartDevice(m_Sims.size(), device));
    EXPECT_EQ(AllDevices(), List({}, "first"));
    ASSERT_EQ(AllDevices(), Remembered());
    // Now the rule waits for the remembered ones only.
    EXPECT_EQ(AllDevices(), List({}, "second"));
}

// A remembered device that stays silent: the listing still ends, and lists
// the others.
TEST_F(CliEndLan, RememberedDeviceSilentStillEnds)
{
    for (const SimDevice& device : {kZorva, kNebro, kLowerZorva})
        m_Sims.push_back(StartDevice(m_Sims.size(), device));
    EXPECT_EQ(AllDevices(), List({}, "first"));
    m_Sims.back().Stop();
    std::set<std::string> others = AllDevices();
    others.erase(LanEnv::Get().Device(2).address);
    EXPECT_EQ(others, List({}, "silent"));
}

// Only its multicast answer, 2.6 s after each search: within the searches'
// MX, so a run with nothing remembered waits for it.
TEST_F(CliEndLan, DeviceAnsweringLateIsListedWithNothingRemembered)
{
    m_Sims.push_back(StartDevice(0, kZorva));
    m_Sims.push_back(StartDevice(1, kNebro));
    m_Sims.push_back(SpawnSimulator(LanEnv::Get().Device(2).ns,
                                    {"--answer-delay", "2.6", "--device",
                                     nasscout::sim::FormatDeviceOption(Speaking(kLowerZorva, "multicast"))},
                                    "sim-late"));
    EXPECT_EQ(AllDevices(), List({}, "late"));
}

// -n ends the listing once that many rows are there: the run ends with at
// least as many (more may have come in the same moment).
TEST_F(CliEndLan, CountEndsOnceThatManyAreListed)
{
    for (const SimDevice& device : {kZorva, kNebro, kLowerZorva})
        m_Sims.push_back(StartDevice(m_Sims.size(), device));
    const std::set<std::string> listed = List({"-n", "2", "-t", "60"}, "count");
    EXPECT_LE(2u, listed.size());
    for (const std::string& address : listed)
        EXPECT_EQ(1u, AllDevices().count(address)) << address;
}

} // namespace
