// The real nasscout window on an X server (Xvfb) in the finder host of a
// simulated LAN: it lists the devices of the accepted makers, found by both
// protocols, and leaves a screenshot for people to look at. The real timer
// runs, so this takes one countdown.
#include "LanEnv.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace nasscout::test {
namespace {

using lan::Millis;
using lan::Process;

// SIGTERM at the end of the scope, also when an assertion ends the test
// early: killed outright, Xvfb would leave its lock file in /tmp.
struct StopAtEnd {
    Process& process;
    ~StopAtEnd()
    {
        if (process.Running())
            process.Stop(Millis(10000));
    }
};

// Xvfb picks a free display itself and names it on stdout, so parallel runs
// never race for a number.
std::string WaitForDisplay(const Process& xvfb)
{
    if (!nasscout::test::WaitUntil([&] { return xvfb.Stdout().find('\n') != std::string::npos; },
                                   Millis(10000)))
        return {};
    const std::string out = xvfb.Stdout();
    return ":" + out.substr(0, out.find('\n'));
}

TEST(WindowUnderX, ListsTheSimulatedDevicesOfTheAcceptedMakers)
{
    const lan::LanEnv& env = lan::LanEnv::Get();
    ASSERT_GE(env.Devices().size(), 4u);
    // One protocol each for the first two, so the count needs both; ACMESTOR
    // is not accepted; lower-case makers are.
    const std::vector<std::string> devices = {
        "id=zorva-0001,host=zorva-home,maker=ZORVA,product=NS-200,protocols=broadcast",
        "id=nebro-0002,host=nebro-office,maker=NEBRO5,product=NB-4,protocols=multicast",
        "id=acme-0003,host=acme-store,maker=ACMESTOR,product=AS-1",
        "id=zorva-0004,host=zorva-attic,maker=zorva,product=NS-100,protocols=multicast+notify",
    };
    const int expected = 3;
    std::vector<Process> sims;
    for (std::size_t i = 0; i < devices.size(); ++i)
        sims.push_back(lan::SpawnSimulator(env.Device(i).ns, {"--device", devices[i], "--no-delay"},
                                           "sim" + std::to_string(i + 1)));

    Process xvfb =
        lan::Spawn("", {"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"}, "xvfb");
    StopAtEnd stopXvfb{xvfb};
    const std::string display = WaitForDisplay(xvfb);
    ASSERT_FALSE(display.empty()) << xvfb.Stderr();

    Process window = lan::Spawn(
        "",
        {"env", "-u", "QT_QPA_PLATFORM", "-u", "WAYLAND_DISPLAY", "DISPLAY=" + display,
         "TSAN_OPTIONS=suppressions=" NASSCOUT_X_TSAN_SUPPRESSIONS, NASSCOUT_EXECUTABLE, "--language", "en"},
        "window");
    const std::string found = "vListDevice.size() = " + std::to_string(expected);
    // The countdown lasts 11 s; the devices answer within its first ticks.
    ASSERT_TRUE(window.WaitForStderr(found, Millis(20000))) << window.Stderr();
    // The tick that printed it rebuilds the table after the line: the next one
    // comes after that rebuild has been painted.
    nasscout::test::WaitUntil([&] { return window.CountStderr(found) >= 2; }, Millis(5000));

    const std::string screenshot = NASSCOUT_SCREENSHOT_DIR "/window-lan.png";
    std::remove(screenshot.c_str());
    lan::RunResult shot = lan::RunIn(
        "", {"import", "-display", display, "-window", "root", "PNG24:" + screenshot}, Millis(20000));
    EXPECT_EQ(shot.status, 0) << shot.output;
    std::printf("screenshot: %s\n", screenshot.c_str());

    ASSERT_TRUE(window.Running()) << window.Stderr();
    window.Stop(Millis(10000));

    const std::string err = window.Stderr();
    EXPECT_FALSE(HasSanitizerReport(err)) << err;
    // Never more than the accepted makers.
    EXPECT_EQ(window.CountStderr("vListDevice.size() = " + std::to_string(expected + 1)), 0) << err;
    // Ports and routes are all there: nothing to warn about.
    EXPECT_EQ(err.find("No network route"), std::string::npos) << err;
    EXPECT_EQ(err.find("UDP port"), std::string::npos) << err;
    for (Process& sim : sims)
        sim.Stop(Millis(10000));
}

} // namespace
} // namespace nasscout::test
