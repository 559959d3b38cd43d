// In the simulated LAN, another program holds the multicast port: the window
// names it, and the broadcast search still finds the device. Offscreen, with
// the ticks driven by the test.
#include "../window/WindowHarness.h"
#include "LanEnv.h"

#include <QMessageBox>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

bool AnyBoxOpen()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible())
            return true;
    return false;
}

TEST(WindowReadinessInLan, PortHeldByAnotherProgramIsNamedAndTheSearchStillRuns)
{
    const lan::LanEnv& env = lan::LanEnv::Get();
    // A program in the finder itself that holds 1900 without sharing it (SSDP
    // daemons share it, and are no problem).
    lan::Process holder = lan::Spawn("",
                                     {"python3", "-c",
                                      "import socket, sys, time\n"
                                      "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                                      "s.bind(('0.0.0.0', 1900))\n"
                                      "print('ready', file=sys.stderr, flush=True)\n"
                                      "time.sleep(600)\n"},
                                     "holder");
    ASSERT_TRUE(holder.WaitForStderr("ready")) << holder.Stderr();
    lan::Process zorva = lan::SpawnSimulator(
        env.Device(0).ns,
        {"--device", "id=zorva-0001,host=zorva-home,maker=ZORVA,product=NS-200,protocols=broadcast",
         "--no-delay"},
        "zorva");

    EnsureApplication();
    QTemporaryDir settings;
    TestResources resources;
    auto app = std::make_unique<StartedWindow>(settings.filePath(QStringLiteral("nasscout.conf")));
    MainWindow* c = &app->window;
    MainWindowTestPeer* p = &app->peer;
    p->mytimer().stop();

    const QStringList lines = p->readinessLines();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0].toStdString(), "UDP port 1900 is in use by python3 (pid " +
                                          std::to_string(holder.Pid()) +
                                          "): multicast discovery may miss devices; stop that program and "
                                          "search again.");

    // The registry's changes reach the table through the event loop.
    ASSERT_TRUE(WaitUntil([p] {
        QCoreApplication::processEvents();
        return !p->device().isEmpty();
    })) << zorva.Stderr();
    while (!p->finished())
        c->getDeviceList();
    ASSERT_TRUE(p->ui().loginbutton->isEnabled());
    ASSERT_FALSE(p->device().isEmpty());
    EXPECT_EQ(p->device().front().HomeHost, "zorva-home");
    // Something was found: nothing to say.
    EXPECT_FALSE(p->ui().messageBar->isVisible());
    EXPECT_FALSE(AnyBoxOpen());
}

} // namespace
} // namespace nasscout::test
